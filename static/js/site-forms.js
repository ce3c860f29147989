// The writes of the site's own forms (registration, groups, profile and
// system settings). A refusal that lists invalid fields in plain text is
// shown in the form's alert; any other refusal brings its error dialog.

import { fragmentURL } from './common.js';
import { showAnswerDialog } from './dialog.js';
import { renewSession, sessionEnded } from './session.js';

const formType = 'application/x-www-form-urlencoded';

function showIn(alert, text) {
  if (!alert) {
    return;
  }
  alert.textContent = text;
  alert.classList.remove('d-none');
}

export function hide(element) {
  if (element) {
    element.classList.add('d-none');
  }
}

// Sends the fields URL-encoded, asking for a fragment so that a refusal
// comes as a dialog. The answer when its status is 2xx; otherwise null,
// after the refusal was shown (in alert, when it is plain text). Refused
// because the session has ended, they are sent anew once the user signed
// in again (session.js).
export async function submitFields(url, method, fields, alert = null) {
  hide(alert);
  let answer;
  try {
    answer = await fetch(fragmentURL(url), {
      method,
      credentials: 'same-origin',
      headers: { 'Content-Type': formType },
      body: new URLSearchParams(fields),
    });
  } catch {
    showIn(alert, `${method} ${url}: no answer`);
    return null;
  }
  if (answer.ok) {
    return answer;
  }
  if (sessionEnded(answer)) {
    return (await renewSession()) ? submitFields(url, method, fields, alert) : null;
  }
  const type = answer.headers.get('Content-Type') || '';
  const body = await answer.text();
  if (alert && type.startsWith('text/plain')) {
    showIn(alert, body.trim());
  } else if (!showAnswerDialog(body)) {
    showIn(alert, `${answer.status} ${answer.statusText}`);
  }
  return null;
}

// A truth value as the forms send it.
export function flag(checkbox) {
  return checkbox && checkbox.checked ? 'true' : 'false';
}

// Whether the repeated password matches; marks the repetition otherwise.
export function repeatMatches(password, repeat) {
  const matches = password.value === repeat.value;
  repeat.classList.toggle('is-invalid', !matches);
  return matches;
}
