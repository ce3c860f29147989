// Sign-in and sign-out without leaving the page. Both post with fetch. A
// sign-in reloads the page when the server agrees, so that the navbar then
// shows who is signed in (the sign-in answer names the user in its
// "dashboard" header and carries the session cookie). A sign-out drops the
// runs that the tab keeps for the user who signs out and lands on the page
// as a visitor sees it, else on the page's public view (data-public-view),
// else on the start page, asking the server only about an address a visitor
// may see.
//
// A session can end while its page stays open: a restart of the server
// signs everyone out, and so does a sign-out in another tab. The server
// then answers a request of the page with the refusal of a visitor and the
// header "signInNeeded" (sessionEnded). renewSession answers that with the
// dialog "session-modal", which signs the same user in again without
// leaving the page, so that the request can be sent anew and nothing
// entered is lost.

import { showAnswerDialog } from './dialog.js';
import { dropRunsOf } from './run-store.js';

const formType = 'application/x-www-form-urlencoded';

// The name of the user the page was built for; empty for a visitor.
export function signedInUser() {
  return document.getElementById('navbar-user')?.dataset.userName || '';
}

// How the navbar names that user: the display name, else the name.
export function signedInName() {
  return document.getElementById('navbar-user')?.textContent.trim() || '';
}

function postSignIn(form) {
  return fetch(form.action, {
    method: 'POST',
    headers: { 'Content-Type': formType },
    body: new URLSearchParams(new FormData(form)),
    credentials: 'same-origin',
  });
}

// Moves the focus to the first field unless the user went to a field while
// the dialog faded in (dialog.js).
function focusOnShow(form, field) {
  form.closest('.modal')?.addEventListener('shown.bs.modal', () => {
    if (!form.contains(document.activeElement)) {
      field.focus();
    }
  });
}

// After a refusal the password is typed anew: its field takes the focus
// back from the submit button, which was disabled meanwhile, with what was
// typed selected.
function retypePassword(form) {
  const field = form.elements.inputPassword;
  field.focus();
  field.select();
}

// The submit handler of a sign-in form: posts its fields, then hands the
// answer to signedIn when the server agrees, which says whether the page
// is being left (the submit button then stays disabled). A refusal's
// plain-text reason is shown in errorBox; anything else that fails shows
// the box's data-failure text.
function signInOnSubmit(form, errorBox, signedIn) {
  const submit = form.querySelector('[type="submit"]');
  return async (event) => {
    event.preventDefault();
    errorBox.classList.add('d-none');
    submit.disabled = true;
    let refused = false;
    try {
      const answer = await postSignIn(form);
      if (answer.ok) {
        if (signedIn(answer)) {
          return;
        }
      } else {
        refused = true;
        showError(errorBox, await plainReason(answer));
      }
    } catch {
      refused = true;
      showError(errorBox, '');
    }
    submit.disabled = false;
    if (refused) {
      retypePassword(form);
    }
  };
}

// Posts the form's fields URL-encoded to its action, then reloads the page,
// or opens the form's data-next address when a page set one.
export function wireSignIn(form, errorBox) {
  focusOnShow(form, form.elements.inputIdentifier);
  form.addEventListener('submit', signInOnSubmit(form, errorBox, () => {
    if (form.dataset.next) {
      window.location.assign(form.dataset.next);
    } else {
      window.location.reload();
    }
    return true;
  }));
}

// Whether the address answers a visitor with its page.
async function opensForVisitor(address) {
  try {
    return (await fetch(address, { credentials: 'same-origin' })).ok;
  } catch {
    return false;
  }
}

// Whether the page says that a visitor may not see the address: every
// page inside a project that is not public (the project frame marks a
// public one with data-public).
function closedToVisitors(address) {
  const frame = document.getElementById('project-frame');
  if (!frame || 'public' in frame.dataset) {
    return false;
  }
  // Names hold no "/": the decoded path names the project as its frame does.
  return decodeURIComponent(new URL(address).pathname).startsWith(`/${frame.dataset.owner}/${frame.dataset.project}/`);
}

// Where a signed-out user goes: the page shown, when a visitor may see it;
// else its public view, where it has one; else the start page. A page for
// signed-in users alone names its public view (data-public-view, "/" for
// none), so neither it nor an address the page knows closed to visitors is
// asked for: a refused request would fill the browser's console. The
// address left is asked for all the same, since the test or project may
// have gone meanwhile.
async function landSignedOut() {
  const view = document.querySelector('[data-public-view]');
  const address = new URL(view ? view.dataset.publicView : window.location.href, window.location.href);
  if (address.pathname !== '/' && !closedToVisitors(address.href) && await opensForVisitor(address.href)) {
    window.location.assign(address.href);
    return;
  }
  window.location.assign('/');
}

// Posts to /signout when beforeLeaving lets the page go (it asks first
// where something entered would be lost); a refusal comes as an error
// dialog, which is shown. A session that has ended already ends here too.
export function wireSignOut(button, beforeLeaving = (leave) => leave()) {
  const signOut = async () => {
    button.disabled = true;
    let answer = null;
    try {
      answer = await fetch('/signout', { method: 'POST', credentials: 'same-origin' });
    } catch {
      // Neither signed out nor told why: the page stays as it is.
    }
    if (answer && (answer.ok || answer.headers.get('signInNeeded') === 'true')) {
      dropRunsOf(signedInUser());
      await landSignedOut();
      return;
    }
    if (answer) {
      showAnswerDialog(await answer.text());
    }
    button.disabled = false;
  };
  button.addEventListener('click', () => beforeLeaving(signOut));
}

// The navbar of a page whose session has ended: a sign-in button in place
// of the user's menu, until the user signs in again.
function showSessionEnded(ended) {
  document.getElementById('navbar-session-ended')?.toggleAttribute('hidden', !ended);
  document.getElementById('navbar-signed-in')?.toggleAttribute('hidden', ended);
}

let renewal = null;

// Opens the session dialog; true once the page's user is signed in again,
// false when the dialog is closed without that. A sign-in as someone else
// reloads the page for that user.
function askToSignInAgain(dialog) {
  const form = dialog.querySelector('#session-form');
  const errorBox = dialog.querySelector('#session-error');
  errorBox.classList.add('d-none');
  form.elements.inputPassword.value = '';
  return new Promise((resolve) => {
    let signedIn = false;
    const onSubmit = signInOnSubmit(form, errorBox, (answer) => {
      const user = decodeURIComponent(answer.headers.get('dashboard') || '');
      if (user !== signedInUser()) {
        window.location.reload();
        return true;
      }
      signedIn = true;
      window.bootstrap.Modal.getOrCreateInstance(dialog).hide();
      return false;
    });
    form.addEventListener('submit', onSubmit);
    dialog.addEventListener('hidden.bs.modal', () => {
      form.removeEventListener('submit', onSubmit);
      form.elements.inputPassword.value = '';
      showSessionEnded(!signedIn);
      resolve(signedIn);
    }, { once: true });
    window.bootstrap.Modal.getOrCreateInstance(dialog).show();
  });
}

// The session dialog, once for however many requests were refused at once;
// true once the page's user is signed in again.
export function renewSession() {
  const dialog = document.getElementById('session-modal');
  if (!dialog || !window.bootstrap) {
    return Promise.resolve(false);
  }
  if (!renewal) {
    renewal = askToSignInAgain(dialog).finally(() => { renewal = null; });
  }
  return renewal;
}

// Whether the answer refused a request of the page because its session has
// ended: a caller then asks renewSession and sends the request anew.
export function sessionEnded(answer) {
  return !answer.ok && answer.headers.get('signInNeeded') === 'true' && signedInUser() !== '';
}

const sessionDialog = document.getElementById('session-modal');
if (sessionDialog) {
  focusOnShow(sessionDialog.querySelector('#session-form'), sessionDialog.querySelector('#session-password'));
  document.getElementById('session-button')?.addEventListener('click', renewSession);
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
