// The system settings form. The start of the global message is entered in
// the browser's time and sent as Unix seconds; the expiry day is sent as
// the date picker writes it (MM/DD/YYYY), with the end of that day in UTC
// as Unix seconds.

import { wireEditors } from './editor.js';
import { guardTyped, typedSaved } from './leave-guard.js';
import { flag, hide, submitFields } from './site-forms.js';

const form = document.getElementById('settings-form');
const saved = document.getElementById('settings-saved');
const invalid = document.getElementById('settings-invalid');
const submit = document.getElementById('settings-submit');
const type = document.getElementById('settings-message-type');
const start = document.getElementById('settings-message-start');
const end = document.getElementById('settings-message-end');

const two = (n) => String(n).padStart(2, '0');

// Unix seconds as the value of a datetime-local field, in the browser's time.
function localInput(unix) {
  const d = new Date(Number(unix) * 1000);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

function unixOfLocalInput(value) {
  return value === '' ? '' : String(Math.floor(new Date(value).getTime() / 1000));
}

// "MM/DD/YYYY" and the date field's "YYYY-MM-DD", both ways.
function dateInput(pickerDate) {
  const [month, day, year] = pickerDate.split('/');
  return `${year}-${month}-${day}`;
}

function pickerDate(value) {
  const [year, month, day] = value.split('-');
  return `${month}/${day}/${year}`;
}

function endOfDayUnix(value) {
  const [year, month, day] = value.split('-').map(Number);
  return String(Date.UTC(year, month - 1, day + 1) / 1000);
}

if ([...type.options].some((o) => o.value === type.dataset.value)) {
  type.value = type.dataset.value;
}
if (start.dataset.unix !== '' && !Number.isNaN(Number(start.dataset.unix))) {
  start.value = localInput(start.dataset.unix);
}
if (end.dataset.date !== '') {
  end.value = dateInput(end.dataset.date);
}
wireEditors(form);
guardTyped(form);

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  hide(saved);
  const fields = {
    globalMessage: document.getElementById('settings-message').value,
    globalMessageType: type.value,
    isDisplayMessage: flag(document.getElementById('settings-display-message')),
    isGlobalMessageExpirationDate: end.value === '' ? 'false' : 'true',
    isAccessAllowed: flag(document.getElementById('settings-access')),
    isRegistrationAllowed: flag(document.getElementById('settings-registration')),
    isEmailVerification: flag(document.getElementById('settings-email-verification')),
    globalMessageTimeStamp: unixOfLocalInput(start.value),
    globalMessageExpirationDateUnix: end.value === '' ? '' : endOfDayUnix(end.value),
    globalMessageExpirationDate: end.value === '' ? '' : pickerDate(end.value),
  };
  submit.disabled = true;
  const answer = await submitFields('/settings', 'PUT', fields, invalid);
  submit.disabled = false;
  if (answer) {
    typedSaved(form);
    saved.classList.remove('d-none');
  }
});
