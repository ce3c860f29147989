// The project's settings pages. The navigation between the project settings
// and the permission settings loads the other page's two pieces (its
// navigation and its tab) in place; the project settings send their form
// and delete the project; the permission settings send the role matrix,
// add rows for new roles and delete roles.

import { fetchOK, fragmentURL, projectPath, readAsDataURL, segment, sendForm, sendJSON, showPageTitle } from './common.js';
import { hideDialog, wireConfirmation } from './dialog.js';
import { guardTyped, typedSaved } from './leave-guard.js';

// Puts the pieces of the settings page behind the address (".../settings/project"
// or ".../settings/permission") into the page; push makes the address a new
// entry of the history.
async function showSettings(root, address, push) {
  const [nav, tab] = await Promise.all([fetchOK(`${address}/async/nav`), fetchOK(`${address}/async/tab`)]);
  if (!nav || !tab) {
    return;
  }
  const [navHTML, tabHTML] = await Promise.all([nav.text(), tab.text()]);
  root.querySelector('#settings-nav').innerHTML = navHTML;
  root.querySelector('#settings-tab').innerHTML = tabHTML;
  showPageTitle(root);
  if (push) {
    window.history.pushState({ tab: true }, '', new URL(address, window.location.href).href);
  }
  wireTab(root);
}

function settingsAddress(kind) {
  return `${projectPath()}/settings/${kind}`;
}

// The writes ask for a fragment, so that a refusal comes as a dialog with
// the server's reason.
function writeAddress(path) {
  return fragmentURL(`${projectPath()}/settings/${path}`);
}

function wireProjectSettings(tab) {
  const form = tab.querySelector('#project-settings-form');
  const file = form.querySelector('#settings-project-image-file');
  const logo = form.querySelector('#inputProjectLogo');
  file.addEventListener('change', async () => {
    logo.value = file.files.length ? await readAsDataURL(file.files[0]) : '';
    if (logo.value) {
      form.querySelector('#settings-project-image').src = logo.value;
    }
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const visibility = form.querySelector('[name="optionsProjectVisibility"]:checked');
    const fields = {
      inputProjectDesc: form.querySelector('#inputProjectDesc').value,
      optionsProjectVisibility: visibility ? visibility.value : '',
      inputProjectLogo: logo.value,
    };
    // The project's header shows the visibility too: the whole page comes anew.
    if (await sendForm(writeAddress('project'), 'POST', fields)) {
      typedSaved(form);
      window.location.reload();
    }
  });
  guardTyped(form);
  tab.querySelector('#project-token-copy').addEventListener('click', () => {
    const token = tab.querySelector('#project-token');
    token.select();
    if (navigator.clipboard) {
      navigator.clipboard.writeText(token.value).catch(() => {});
    }
  });
  const confirm = tab.querySelector('#buttonDeleteProject');
  if (confirm) {
    confirm.addEventListener('click', async () => {
      if (await fetchOK(writeAddress('project'), { method: 'DELETE' })) {
        await hideDialog(confirm);
        window.location.assign('/explore/projects');
      }
    });
  }
}

// The rows the caller may change, each as its name and its cells in the
// order of their indexes, which is the order the server reads.
function matrixOf(tab) {
  const names = [];
  const rows = [];
  for (const row of tab.querySelectorAll('#role-matrix-rows tr:not([data-locked])')) {
    const input = row.querySelector('[data-role-name]');
    names.push(input ? input.value.trim() : row.dataset.role);
    const cells = [...row.querySelectorAll('[data-permission]')];
    cells.sort((a, b) => Number(a.dataset.permission) - Number(b.dataset.permission));
    rows.push(cells.map((cell) => cell.checked));
  }
  return { Names: names, Permissions: rows };
}

// While permissions lie to the left of a matrix scrolled in its box, the
// role names' column casts a shadow (static/css/project.css).
function wireMatrixBox(tab) {
  const box = tab.querySelector('#role-matrix-box');
  box?.addEventListener('scroll', () => box.classList.toggle('vrn-scrolled', box.scrollLeft > 0));
}

function wireRoleMatrix(root, tab) {
  wireMatrixBox(tab);
  const add = tab.querySelector('#button-add-role');
  if (!add) {
    return;
  }
  const body = tab.querySelector('#role-matrix-rows');
  add.addEventListener('click', () => {
    const row = tab.querySelector('#role-matrix-new-row').content.firstElementChild.cloneNode(true);
    row.querySelector('[data-drop-role]').addEventListener('click', () => row.remove());
    body.append(row);
    row.querySelector('[data-role-name]').focus();
  });
  // Ticks and new roles are lost with the page until they are saved.
  guardTyped(tab.querySelector('#role-matrix'));
  tab.querySelector('#button-save-roles').addEventListener('click', async () => {
    if (await sendJSON(writeAddress('permission/roles'), 'PUT', matrixOf(tab))) {
      showSettings(root, settingsAddress('permission'), false);
    }
  });

  wireConfirmation({
    buttons: tab.querySelectorAll('[data-delete-role]'),
    key: 'deleteRole',
    dialog: tab.querySelector('#modal-delete-role'),
    nameSlot: '#delete-role-name',
    confirm: '#delete-role-confirm',
    act: (role) => sendJSON(writeAddress('permission/roles/delete'), 'DELETE', role),
    done: () => showSettings(root, settingsAddress('permission'), false),
  });
}

function wireTab(root) {
  const tab = root.querySelector('#settings-tab');
  if (tab.querySelector('#settings-project')) {
    wireProjectSettings(tab);
  } else {
    wireRoleMatrix(root, tab);
  }
}

// root is the settings page's article; its content is replaced when the
// navigation is followed, root itself stays.
export function wireSettings(root) {
  root.addEventListener('click', (event) => {
    const link = event.target.closest('a[data-settings-link]');
    if (!link || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey) {
      return;
    }
    event.preventDefault();
    showSettings(root, settingsAddress(segment(link.dataset.settingsLink)), true);
  });
  wireTab(root);
}
