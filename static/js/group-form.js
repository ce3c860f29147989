// The form for a new group: posts it to /groups/save and says which group
// was made (a private one is not listed for its maker afterwards).

import { guardTyped } from './leave-guard.js';
import { hide, submitFields } from './site-forms.js';

const form = document.getElementById('group-form');
const done = document.getElementById('group-done');
const submit = document.getElementById('group-submit');
// Once the group is made, the form is emptied for the next one.
guardTyped(form);

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  hide(done);
  submit.disabled = true;
  const answer = await submitFields('/groups/save', 'POST', new FormData(form));
  submit.disabled = false;
  if (!answer) {
    return;
  }
  done.querySelector('[data-group-name]').textContent = decodeURIComponent(answer.headers.get('newName') || '');
  done.classList.remove('d-none');
  form.reset();
});
