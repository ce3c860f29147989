// The registration form: posts the account to /register. A visitor is then
// asked to sign in, with the new name filled into the dialog, which leads to
// the new profile; an administrator, who registers accounts for others, gets
// the empty form back for the next.

import { segment } from './common.js';
import { guardTyped } from './leave-guard.js';
import { flag, hide, repeatMatches, submitFields } from './site-forms.js';

const form = document.getElementById('register-form');
const done = document.getElementById('register-done');
const submit = document.getElementById('register-submit');
// Once the account is made, the form is emptied (or hidden for a visitor).
guardTyped(form);

// The header holds the name's UTF-8 bytes as they are, which fetch hands
// over as one character per byte.
function headerText(value) {
  return new TextDecoder().decode(Uint8Array.from(value, (c) => c.charCodeAt(0)));
}

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  hide(done);
  if (!repeatMatches(form.elements.inputPassword, document.getElementById('register-password-repeat'))) {
    return;
  }
  const fields = {
    inputDisplayName: form.elements.inputDisplayName.value,
    inputUserName: form.elements.inputUserName.value,
    inputEmail: form.elements.inputEmail.value,
    inputPassword: form.elements.inputPassword.value,
    inputIsAdmin: flag(document.getElementById('register-is-admin')),
  };
  submit.disabled = true;
  const answer = await submitFields('/register', 'POST', fields);
  submit.disabled = false;
  if (!answer) {
    return;
  }
  const name = headerText(answer.headers.get('newAccount') || '');
  const signedIn = document.getElementById('signout-button') !== null;
  done.textContent = `${signedIn ? done.dataset.textAdmin : done.dataset.textVisitor} ${name}`;
  done.classList.remove('d-none');
  // The site has an account now: the note on the first one no longer holds.
  document.getElementById('register-first-account')?.remove();
  form.reset();
  if (!signedIn) {
    form.classList.add('d-none');
    const signInForm = document.getElementById('signin-form');
    if (signInForm) {
      signInForm.elements.inputIdentifier.value = name;
      signInForm.dataset.next = `/users/${segment(name)}`;
    }
  }
});
