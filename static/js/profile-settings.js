// The profile settings: the form goes to this page's address (PUT), proved
// by the current password, which is never kept in the form afterwards.
// Without the current password the form is not sent: its field says that
// it is needed and takes the focus.

import { segment } from './common.js';
import { wireEditors } from './editor.js';
import { guardTyped, typedSaved } from './leave-guard.js';
import { flag, hide, repeatMatches, submitFields } from './site-forms.js';

const form = document.getElementById('profile-form');
const saved = document.getElementById('profile-saved');
const invalid = document.getElementById('profile-invalid');
const submit = document.getElementById('profile-submit');
const newPassword = document.getElementById('profile-new-password');
const repeat = document.getElementById('profile-new-password-repeat');
const current = document.getElementById('profile-current-password');

// Whether the current password was typed; marks its field otherwise.
function markCurrentPassword() {
  const typed = current.value !== '';
  current.classList.toggle('is-invalid', !typed);
  if (typed) {
    current.removeAttribute('aria-invalid');
  } else {
    current.setAttribute('aria-invalid', 'true');
  }
  return typed;
}

wireEditors(form);
current.addEventListener('input', () => {
  if (current.value !== '') {
    markCurrentPassword();
  }
});
guardTyped(form);
// A visitor's view of the settings is the profile (where signing out
// lands), while it is shown in public as stored; else the start page, so
// that signing out asks nothing that a visitor is refused.
const shownPublic = document.getElementById('profile-shown-public');
function setPublicView(shown) {
  form.closest('[data-page]').dataset.publicView = shown ? `/users/${segment(form.dataset.user)}` : '/';
}
setPublicView(shownPublic.checked);

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  hide(saved);
  const matches = repeatMatches(newPassword, repeat);
  if (!markCurrentPassword()) {
    current.focus();
    return;
  }
  if (!matches) {
    return;
  }
  const user = form.dataset.user;
  const fields = {
    user,
    userPassword: current.value,
    email: document.getElementById('profile-email').value,
    bio: document.getElementById('profile-bio').value,
    newPassword: newPassword.value,
    isShownPublic: flag(shownPublic),
    isEmailPublic: flag(document.getElementById('profile-email-public')),
  };
  submit.disabled = true;
  const answer = await submitFields(`/users/${segment(user)}/settings`, 'PUT', fields, invalid);
  submit.disabled = false;
  current.value = '';
  if (!answer) {
    return;
  }
  newPassword.value = '';
  repeat.value = '';
  setPublicView(fields.isShownPublic === 'true');
  typedSaved(form);
  saved.classList.remove('d-none');
});
