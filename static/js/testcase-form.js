// The new-case and case edit forms. Both send the case as one JSON document:
// a new case as the body of POST testcases/save, an edit as the "Data" of
// PUT <case>/update beside "IsMinor", "InputCommitMessage" and
// "BaseVersion", the version the form was opened on, so that the server
// refuses the edit when someone saved a newer one meanwhile.

import { fragmentURL, sendJSON } from './common.js';
import { checkedLabels, listItem, pageJSON, showSaved, wireCancel, wirePreconditions } from './form-lists.js';

function modal(id) {
  return window.bootstrap.Modal.getOrCreateInstance(document.getElementById(id));
}

// The steps' list and the step dialog; reads back the steps in order.
function wireSteps(form, steps) {
  const list = form.querySelector('#step-list');
  const dialog = document.getElementById('teststep-form');
  const action = dialog.querySelector('#inputStepAction');
  const expected = dialog.querySelector('#inputStepExpected');
  let editing = null;

  const show = (item) => {
    item.querySelector('span').textContent = `${item.dataset.action} → ${item.dataset.expected}`;
  };
  const add = (step) => {
    const item = listItem('', () => {});
    item.dataset.action = step.Action;
    item.dataset.expected = step.ExpectedResult;
    item.querySelector('span').addEventListener('click', () => {
      editing = item;
      action.value = item.dataset.action;
      expected.value = item.dataset.expected;
      modal('modal-teststep-edit').show();
    });
    show(item);
    list.append(item);
  };
  steps.forEach(add);

  form.querySelector('#button-add-step').addEventListener('click', () => {
    editing = null;
    dialog.reset();
    modal('modal-teststep-edit').show();
  });
  dialog.addEventListener('submit', (event) => {
    event.preventDefault();
    if (editing) {
      editing.dataset.action = action.value;
      editing.dataset.expected = expected.value;
      show(editing);
    } else {
      add({ Action: action.value, ExpectedResult: expected.value });
    }
    modal('modal-teststep-edit').hide();
  });
  // Steps are numbered as they stand in the list, from 1.
  return () => [...list.children].map((item, i) => ({
    ID: i + 1,
    Actual: item.dataset.action,
    Expected: item.dataset.expected,
  }));
}

// The SUT versions dialog; reads back the chosen versions with their variants.
function wireVersions(form, chosen) {
  const dialog = document.getElementById('manage-versions-form');
  const summary = form.querySelector('#sut-version-summary');
  let current = chosen;

  const showSummary = () => {
    summary.replaceChildren();
    for (const version of Object.values(current)) {
      const line = document.createElement('div');
      line.textContent = [version.Name, ...version.Variants.map((v) => v.Name)].join(' · ');
      summary.append(line);
    }
  };
  const tick = () => {
    for (const set of dialog.querySelectorAll('[data-sut-version]')) {
      const version = current[set.dataset.sutVersion];
      for (const box of set.querySelectorAll('[data-variant]')) {
        box.checked = Boolean(version && version.Variants.some((v) => v.Name === box.value));
      }
    }
  };
  document.getElementById('modal-manage-versions').addEventListener('show.bs.modal', tick);
  dialog.addEventListener('submit', (event) => {
    event.preventDefault();
    current = {};
    for (const set of dialog.querySelectorAll('[data-sut-version]')) {
      const variants = [...set.querySelectorAll('[data-variant]:checked')].map((box) => ({ Name: box.value }));
      if (variants.length) {
        current[set.dataset.sutVersion] = { Name: set.dataset.sutVersion, Variants: variants };
      }
    }
    showSummary();
    modal('modal-manage-versions').hide();
  });
  showSummary();
  return () => current;
}

function number(input) {
  const value = Number.parseInt(input.value, 10);
  return Number.isNaN(value) ? 0 : value;
}

export function wireTestCaseForm(form) {
  const preconditions = wirePreconditions(form, pageJSON(form, 'testcase-preconditions', []).map((p) => p.Content));
  const steps = wireSteps(form, pageJSON(form, 'testcase-steps', []));
  const versions = wireVersions(form, pageJSON(form, 'testcase-sut-versions', {}));
  wireCancel(form);

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const data = {
      InputTestCaseName: form.querySelector('#inputTestCaseName').value,
      InputTestCaseDescription: form.querySelector('#inputTestCaseDescription').value,
      InputTestCasePreconditions: preconditions(),
      InputTestCaseLabels: checkedLabels(form),
      InputHours: number(form.querySelector('#inputHours')),
      InputMinutes: number(form.querySelector('#inputMinutes')),
      InputTestCaseSUTVersions: versions(),
      InputSteps: steps(),
    };
    const body = form.dataset.mode === 'new' ? data : {
      IsMinor: form.querySelector('#inputIsMinor').checked,
      InputCommitMessage: form.querySelector('#inputCommitMessage').value,
      Data: data,
      BaseVersion: Number(form.dataset.version),
    };
    const save = form.querySelector('#button-save');
    save.disabled = true;
    const answer = await sendJSON(fragmentURL(form.dataset.action), form.dataset.method, body);
    save.disabled = false;
    if (answer) {
      // The stored name, trimmed; an edit's answer names it URL-encoded.
      const sent = answer.headers.get('newName');
      const name = form.dataset.mode === 'new' || sent === null ? data.InputTestCaseName.trim() : decodeURIComponent(sent);
      await showSaved(form, 'testcases', name, answer);
    }
  });
}
