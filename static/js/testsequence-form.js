// The new-sequence and sequence edit forms. Both send form fields: the
// preconditions and labels as JSON lists, the cases as their names joined
// by "/"; an edit adds "inputCommitMessage", "isMinor" and "baseVersion",
// the version the form was opened on (or the newer one that the user chose
// to save on top of, form-lists.js's sendEdit). While cases are chosen, the
// form shows what they have in common from testsequences/info.

import { durationText, fetchJSON, fragmentURL, projectPath, sendForm } from './common.js';
import { hideDialog } from './dialog.js';
import { checkedLabels, listItem, pageJSON, sendEdit, showSaved, wireCancel, wirePreconditions } from './form-lists.js';
import { guardTyped } from './leave-guard.js';

// "Login/Logout/": every name encoded and followed by "/", as the info route reads it.
export function caseList(names) {
  return names.map((name) => `${encodeURIComponent(name)}/`).join('');
}

function showInfo(form, info) {
  const duration = form.querySelector('#sequence-duration');
  const { unitHours, unitMinutes } = duration.dataset;
  duration.textContent = durationText({ hours: info.DurationHours, minutes: info.DurationMin },
                                      { hours: unitHours, minutes: unitMinutes });
  const versions = document.getElementById('sequence-sut-versions');
  versions.replaceChildren();
  const entries = Object.values(info.Versions ?? {});
  if (!entries.length) {
    versions.textContent = versions.dataset.none;
  }
  for (const version of entries) {
    const line = document.createElement('div');
    line.textContent = [version.Name, ...(version.Variants ?? []).map((v) => v.Name)].join(' · ');
    versions.append(line);
  }
}

// The cases' list and the selection dialog; reads back the names in order.
function wireCases(form, names) {
  const list = form.querySelector('#sequence-case-list');
  const dialog = document.getElementById('testcase-selection-form');
  const read = () => [...list.children].map((item) => item.dataset.name);
  const refresh = async () => {
    const info = await fetchJSON(`${projectPath()}/testsequences/info?newTestcases=${caseList(read())}`);
    if (info) {
      showInfo(form, info);
    }
  };
  const add = (name) => {
    const item = listItem(name, refresh);
    item.dataset.name = name;
    list.append(item);
  };
  names.forEach(add);
  if (names.length) {
    refresh();
  }
  dialog.addEventListener('submit', (event) => {
    event.preventDefault();
    for (const box of dialog.querySelectorAll('[data-case-choice]:checked')) {
      add(box.value);
      box.checked = false;
    }
    hideDialog(dialog);
    refresh();
  });
  return read;
}

export function wireTestSequenceForm(form) {
  const preconditions = wirePreconditions(form, pageJSON(form, 'testsequence-preconditions', []).map((p) => p.Content));
  const cases = wireCases(form, pageJSON(form, 'testsequence-cases', []));
  wireCancel(form);
  guardTyped(form);

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = form.querySelector('#inputTestSequenceName').value;
    const fields = {
      inputTestSequenceName: name,
      inputTestSequenceDescription: form.querySelector('#inputTestSequenceDescription').value,
      inputTestSequencePreconditions: JSON.stringify(preconditions()),
      inputTestSequenceTestCase: cases().join('/'),
      inputTestSequenceLabels: JSON.stringify(checkedLabels(form)),
    };
    const url = fragmentURL(form.dataset.action);
    const save = form.querySelector('#button-save');
    save.disabled = true;
    const answer = form.dataset.mode === 'new'
      ? await sendForm(url, form.dataset.method, fields)
      : await sendEdit(form, 'testsequences', (base) => sendForm(url, form.dataset.method, {
        ...fields,
        inputCommitMessage: form.querySelector('#inputCommitMessage').value,
        isMinor: String(form.querySelector('#inputIsMinor').checked),
        baseVersion: String(base),
      }, { answered: [409] }));
    save.disabled = false;
    if (answer) {
      // The stored name, trimmed; an edit's answer names it URL-encoded.
      const sent = answer.headers.get('newName');
      const stored = form.dataset.mode === 'new' || sent === null ? name.trim() : decodeURIComponent(sent);
      await showSaved(form, 'testsequences', stored, answer);
    }
  });
}
