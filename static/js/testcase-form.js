// The new-case and case edit forms. Both send the case as one JSON document:
// a new case as the body of POST testcases/save, an edit as the "Data" of
// PUT <case>/update beside "IsMinor", "InputCommitMessage" and
// "BaseVersion", the version the form was opened on, so that the server
// refuses the edit when someone saved a newer one meanwhile; the form then
// keeps what was typed and offers to save it on top of the newer version
// (form-lists.js's sendEdit).

import { fetchJSON, fragmentURL, projectPath, sendJSON } from './common.js';
import { hideDialog } from './dialog.js';
import { checkedLabels, listItem, pageJSON, sendEdit, showSaved, wireCancel, wirePreconditions } from './form-lists.js';
import { guardTyped } from './leave-guard.js';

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
    hideDialog(dialog);
  });
  // Steps are numbered as they stand in the list, from 1.
  return () => [...list.children].map((item, i) => ({
    ID: i + 1,
    Actual: item.dataset.action,
    Expected: item.dataset.expected,
  }));
}

// The dialog's choices as the template draws them: one set per SUT version,
// by name in byte order, with a box per variant.
function drawVersionSets(sets, versions) {
  const names = Object.keys(versions).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  sets.replaceChildren();
  if (!names.length) {
    const none = document.createElement('p');
    none.className = 'text-body-secondary mb-0';
    none.textContent = sets.dataset.noVersions;
    sets.append(none);
  }
  for (const name of names) {
    const set = document.createElement('fieldset');
    set.className = 'mb-3';
    set.dataset.sutVersion = name;
    const legend = document.createElement('legend');
    legend.className = 'fs-6 fw-semibold mb-1';
    legend.textContent = name;
    set.append(legend);
    const variants = versions[name].Variants ?? [];
    for (const variant of variants) {
      // The label holds its box, so that clicking the name ticks it.
      const check = document.createElement('label');
      check.className = 'form-check form-check-inline';
      const box = document.createElement('input');
      box.className = 'form-check-input';
      box.type = 'checkbox';
      box.value = variant.Name;
      box.dataset.variant = '';
      const name = document.createElement('span');
      name.className = 'form-check-label';
      name.textContent = variant.Name;
      check.append(box, name);
      set.append(check);
    }
    if (!variants.length) {
      const none = document.createElement('span');
      none.className = 'text-body-secondary small';
      none.textContent = sets.dataset.noVariants;
      set.append(none);
    }
    sets.append(set);
  }
}

// Adds a SUT version, or a variant to one, to the project. The write
// replaces the project's whole set, so it starts from the set stored now;
// the choices are then drawn from what the server keeps.
function wireVersionAdding(dialog, redraw) {
  const button = dialog.querySelector('#button-add-sut-version');
  if (!button) {
    return;
  }
  const versionInput = dialog.querySelector('#inputNewSUTVersion');
  const variantInput = dialog.querySelector('#inputNewVariant');
  const add = async () => {
    const name = versionInput.value.trim();
    const variant = variantInput.value.trim();
    if (!name) {
      versionInput.focus();
      return;
    }
    // As a fragment request, so that a refusal comes as the error dialog.
    const url = fragmentURL(`${projectPath()}/versions`);
    button.disabled = true;
    try {
      const versions = await fetchJSON(url);
      if (versions === null) {
        return;
      }
      const version = versions[name] ?? { Name: name, Variants: [] };
      version.Variants = version.Variants ?? [];
      if (variant && !version.Variants.some((v) => v.Name === variant)) {
        version.Variants.push({ Name: variant });
      }
      versions[name] = version;
      if (!(await sendJSON(url, 'POST', versions))) {
        return;
      }
      const stored = await fetchJSON(url);
      if (stored !== null) {
        redraw(stored);
        versionInput.value = '';
        variantInput.value = '';
      }
    } finally {
      button.disabled = false;
    }
  };
  button.addEventListener('click', add);
  // Enter in these fields adds; it must not apply the dialog's choice.
  for (const input of [versionInput, variantInput]) {
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        add();
      }
    });
  }
}

// The chosen variants that the dialog still offers. A stored version keeps
// the SUT versions and variants the project has dropped since; a new version
// can list only what the project has now.
function offeredOnly(chosen, dialog) {
  const offered = {};
  for (const set of dialog.querySelectorAll('[data-sut-version]')) {
    const version = chosen[set.dataset.sutVersion];
    if (!version) continue;
    const names = new Set([...set.querySelectorAll('[data-variant]')].map((box) => box.value));
    const variants = (version.Variants ?? []).filter((v) => names.has(v.Name));
    if (variants.length) offered[set.dataset.sutVersion] = { Name: set.dataset.sutVersion, Variants: variants };
  }
  return offered;
}

// The SUT versions dialog; reads back the chosen versions with their variants.
function wireVersions(form, chosen) {
  const dialog = document.getElementById('manage-versions-form');
  const summary = form.querySelector('#sut-version-summary');
  let current = offeredOnly(chosen, dialog);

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
  wireVersionAdding(dialog, (versions) => {
    // Boxes ticked but not yet applied stay ticked.
    const ticked = new Set([...dialog.querySelectorAll('[data-variant]:checked')]
      .map((box) => `${box.closest('[data-sut-version]').dataset.sutVersion}\n${box.value}`));
    drawVersionSets(dialog.querySelector('#sut-version-sets'), versions);
    for (const box of dialog.querySelectorAll('[data-variant]')) {
      box.checked = ticked.has(`${box.closest('[data-sut-version]').dataset.sutVersion}\n${box.value}`);
    }
  });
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
    hideDialog(dialog);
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
  guardTyped(form);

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
    const url = fragmentURL(form.dataset.action);
    const save = form.querySelector('#button-save');
    save.disabled = true;
    const answer = form.dataset.mode === 'new'
      ? await sendJSON(url, form.dataset.method, data)
      : await sendEdit(form, 'testcases', (base) => sendJSON(url, form.dataset.method, {
        IsMinor: form.querySelector('#inputIsMinor').checked,
        InputCommitMessage: form.querySelector('#inputCommitMessage').value,
        Data: data,
        BaseVersion: base,
      }, { answered: [409] }));
    save.disabled = false;
    if (answer) {
      // The stored name, trimmed; an edit's answer names it URL-encoded.
      const sent = answer.headers.get('newName');
      const name = form.dataset.mode === 'new' || sent === null ? data.InputTestCaseName.trim() : decodeURIComponent(sent);
      await showSaved(form, 'testcases', name, answer);
    }
  });
}
