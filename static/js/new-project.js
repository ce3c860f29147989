// The new-project form (templates/creation/new-project): sends its fields
// URL-encoded to /projects/save, the chosen image as a data URL and the
// chosen project file as its text, then opens the new project. The server
// answers the stored name and the owner in the headers "newName" and
// "signedInUser", URL-encoded.

import { fragmentURL, readAsDataURL, segment, sendForm, showGenericError } from './common.js';
import { guardTyped, typedSaved } from './leave-guard.js';

// The image chosen in the form, shown in its preview; gives its data URL,
// empty for none.
function wireImage(form) {
  const input = form.querySelector('#inputProjectLogo');
  const preview = form.querySelector('#project-image-preview');
  const remove = form.querySelector('#button-remove-image');
  let source = '';
  const show = (dataURL) => {
    source = dataURL;
    preview.src = dataURL || preview.dataset.placeholder;
    remove.disabled = !dataURL;
  };
  input.addEventListener('change', async () => {
    const file = input.files[0];
    if (!file) {
      show('');
      return;
    }
    try {
      show(await readAsDataURL(file));
    } catch {
      input.value = '';
      show('');
      showGenericError(document, form.dataset.textImageUnreadable);
    }
  });
  remove.addEventListener('click', () => {
    input.value = '';
    show('');
  });
  return () => source;
}

// The text of the chosen project file, empty for none; null (after the
// dialog) when it cannot be read.
async function importText(form) {
  const file = form.querySelector('#inputImport').files[0];
  if (!file) {
    return '';
  }
  try {
    return await file.text();
  } catch {
    showGenericError(document, form.dataset.textFileUnreadable);
    return null;
  }
}

function wireProjectForm(form) {
  const image = wireImage(form);
  guardTyped(form);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const file = await importText(form);
    if (file === null) {
      return;
    }
    const fields = {
      inputProjectName: form.querySelector('#inputProjectName').value,
      inputProjectDesc: form.querySelector('#inputProjectDesc').value,
      optionsProjectVisibility: form.querySelector('[name="optionsProjectVisibility"]:checked').value,
      inputProjectLogo: image(),
      inputImport: file,
    };
    const create = form.querySelector('#button-create');
    create.disabled = true;
    const answer = await sendForm(fragmentURL('/projects/save'), 'POST', fields);
    create.disabled = false;
    if (answer) {
      const owner = decodeURIComponent(answer.headers.get('signedInUser'));
      const name = decodeURIComponent(answer.headers.get('newName'));
      typedSaved(form);
      window.location.assign(`/${segment(owner)}/${segment(name)}/`);
    }
  });
}

const form = document.getElementById('project-form');
if (form) {
  wireProjectForm(form);
}
