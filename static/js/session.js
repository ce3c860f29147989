// Sign-in and sign-out without leaving the page. Both post with fetch and
// reload the page when the server agrees, so that the navbar then shows who
// is signed in (the sign-in answer names the user in its "dashboard" header
// and carries the session cookie).

import { showAnswerDialog } from './dialog.js';

const formType = 'application/x-www-form-urlencoded';

// Posts the form's fields URL-encoded to its action, then reloads the page,
// or opens the form's data-next address when a page set one. A refusal's
// plain-text reason is shown in errorBox; anything else that fails shows
// the box's data-failure text.
export function wireSignIn(form, errorBox) {
  const submit = form.querySelector('[type="submit"]');
  const modal = form.closest('.modal');
  if (modal) {
    // Unless the user went to a field while the dialog faded in (dialog.js).
    modal.addEventListener('shown.bs.modal', () => {
      if (!form.contains(document.activeElement)) {
        form.elements.inputIdentifier.focus();
      }
    });
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    errorBox.classList.add('d-none');
    submit.disabled = true;
    try {
      const answer = await fetch(form.action, {
        method: 'POST',
        headers: { 'Content-Type': formType },
        body: new URLSearchParams(new FormData(form)),
        credentials: 'same-origin',
      });
      if (answer.ok) {
        if (form.dataset.next) {
          window.location.assign(form.dataset.next);
        } else {
          window.location.reload();
        }
        return;
      }
      showError(errorBox, await plainReason(answer));
    } catch {
      showError(errorBox, '');
    }
    submit.disabled = false;
  });
}

// Posts to /signout; a refusal comes as an error dialog, which is shown.
export function wireSignOut(button) {
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      const answer = await fetch('/signout', { method: 'POST', credentials: 'same-origin' });
      if (answer.ok) {
        window.location.reload();
        return;
      }
      if (!showAnswerDialog(await answer.text())) {
        window.location.reload();
      }
    } catch {
      window.location.reload();
    }
    button.disabled = false;
  });
}

// The answer's text when it is plain text, else the empty text.
async function plainReason(answer) {
  const type = answer.headers.get('Content-Type') || '';
  if (!type.startsWith('text/plain')) {
    return '';
  }
  return (await answer.text()).trim();
}

function showError(errorBox, reason) {
  errorBox.textContent = reason || errorBox.dataset.failure;
  errorBox.classList.remove('d-none');
}
