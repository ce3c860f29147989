// Pieces that both test forms share: the editable list of preconditions,
// the JSON a page put beside a form, the labels ticked, an edit refused for
// a version saved meanwhile, and what happens after a successful save.

import { loadTab, showFragment, showRefusal, testPath } from './common.js';

// The JSON of a <script type="application/json"> element; fallback when
// the page has none.
export function pageJSON(root, id, fallback) {
  const element = root.ownerDocument.getElementById(id);
  if (!element) {
    return fallback;
  }
  return JSON.parse(element.textContent) ?? fallback;
}

// A list item with the text and buttons to move it up, down or out.
export function listItem(text, onChange) {
  const item = document.createElement('li');
  item.className = 'list-group-item d-flex align-items-center gap-2';
  const label = document.createElement('span');
  label.className = 'me-auto text-break';
  label.textContent = text;
  item.append(label);
  for (const [action, symbol] of [['up', '↑'], ['down', '↓'], ['remove', '×']]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'btn btn-sm btn-outline-secondary';
    button.dataset.move = action;
    button.textContent = symbol;
    button.addEventListener('click', () => {
      if (action === 'up' && item.previousElementSibling) {
        item.previousElementSibling.before(item);
      } else if (action === 'down' && item.nextElementSibling) {
        item.nextElementSibling.after(item);
      } else if (action === 'remove') {
        item.remove();
      }
      onChange();
    });
    item.append(button);
  }
  return item;
}

// The preconditions' list: starts with the texts given and reads back the
// texts in their order.
export function wirePreconditions(form, texts) {
  const list = form.querySelector('#precondition-list');
  const input = form.querySelector('#inputPrecondition');
  const add = (text) => {
    const item = listItem(text, () => {});
    item.dataset.text = text;
    list.append(item);
  };
  texts.forEach(add);
  form.querySelector('#button-add-precondition').addEventListener('click', () => {
    const text = input.value.trim();
    if (text) {
      add(text);
      input.value = '';
    }
  });
  return () => [...list.children].map((item) => item.dataset.text);
}

// The labels ticked in the form, as label records.
export function checkedLabels(form) {
  return [...form.querySelectorAll('input[data-label]:checked')].map((box) => ({
    Name: box.value,
    Description: box.dataset.description,
    Color: box.dataset.color,
  }));
}

// After a creation: the new test's page (the answer's redirect target is
// the list of its kind). After an edit: the page the answer holds, under
// the test's new address.
export async function showSaved(form, kind, name, answer) {
  if (form.dataset.mode === 'new') {
    await loadTab(testPath(kind, name), { push: false, replace: true });
    return;
  }
  const html = await answer.text();
  window.history.replaceState({ tab: true }, '', testPath(kind, name));
  showFragment(html);
}

// The cancel button of a new test's form goes back to where the user came from.
export function wireCancel(form) {
  const cancel = form.querySelector('[data-cancel]');
  if (cancel && window.history.length > 1) {
    cancel.addEventListener('click', (event) => {
      event.preventDefault();
      window.history.back();
    });
  }
}

// The number of the test's newest stored version, or null when it cannot
// be read (the test went, or was renamed, meanwhile).
async function newestVersion(kind, name) {
  try {
    const answer = await fetch(`${testPath(kind, name)}json`, { credentials: 'same-origin' });
    if (!answer.ok) {
      return null;
    }
    const test = await answer.json();
    const versions = kind === 'testcases' ? test.TestCaseVersions : test.SequenceVersions;
    return versions?.[0]?.VersionNr ?? null;
  } catch {
    return null;
  }
}

// The edit dialog "modal-edit-conflict" for the newer version: resolves to
// true once the user chose to save the form on top of it, false when the
// dialog is closed otherwise.
function askToSaveOnTop(kind, name, newest) {
  const dialog = document.getElementById('modal-edit-conflict');
  dialog.querySelector('#edit-conflict-newest').textContent = String(newest);
  dialog.querySelector('#edit-conflict-compare').href = `${testPath(kind, name)}?version=${newest}`;
  const save = dialog.querySelector('#edit-conflict-save');
  return new Promise((resolve) => {
    let chosen = false;
    const onSave = () => {
      chosen = true;
      window.bootstrap.Modal.getOrCreateInstance(dialog).hide();
    };
    save.addEventListener('click', onSave);
    dialog.addEventListener('hidden.bs.modal', () => {
      save.removeEventListener('click', onSave);
      resolve(chosen);
    }, { once: true });
    window.bootstrap.Modal.getOrCreateInstance(dialog).show();
  });
}

// Sends an edit of the form's test with send(base), base being the version
// the edit starts from (the form's data-version). When someone saved a
// newer version meanwhile (a refusal with 409 while the test has a newer
// one), nothing typed is lost: the form stays as it is, and the dialog
// says so, opens the newer version in a new tab on request, and lets the
// user choose to save the form as a new version on top of it, which sends
// the edit anew from that version; another refusal shows its own dialog.
// Resolves to the answer of a stored edit, else null.
export async function sendEdit(form, kind, send) {
  for (;;) {
    const answer = await send(Number(form.dataset.version));
    if (!answer || answer.status !== 409) {
      return answer;
    }
    const newest = await newestVersion(kind, form.dataset.test);
    if (newest === null || newest <= Number(form.dataset.version)) {
      await showRefusal(answer);
      return null;
    }
    if (!(await askToSaveOnTop(kind, form.dataset.test, newest))) {
      return null;
    }
    form.dataset.version = String(newest);
  }
}
