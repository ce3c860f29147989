// The case and sequence lists: the label filter bar, the dialog of the
// project's labels and the dialog of one test's labels. Every change
// reloads the list as a fragment, keeping the filter.

import { loadTab, projectPath, readJSONBlock, segment, sendJSON } from './common.js';
import { hideDialog } from './dialog.js';

// The list's address with the filter given; no names, no filter.
function listAddress(names) {
  const url = new URL(window.location.href);
  url.searchParams.delete('fragment');
  if (names.length) {
    url.searchParams.set('filter', JSON.stringify(names));
  } else {
    url.searchParams.delete('filter');
  }
  return url.href;
}

function reload() {
  return loadTab(window.location.href, { push: false });
}

// A chip toggles its label in the filter.
function wireFilter(root) {
  const names = readJSONBlock(root, 'label-filter-names');
  for (const chip of root.querySelectorAll('[data-filter-label]')) {
    const name = chip.dataset.filterLabel;
    const active = names.includes(name);
    chip.classList.toggle('active', active);
    chip.setAttribute('aria-pressed', String(active));
    chip.addEventListener('click', () => {
      const next = active ? names.filter((n) => n !== name) : [...names, name];
      loadTab(listAddress(next));
    });
  }
  const clear = root.querySelector('#label-filter-clear');
  if (clear) {
    clear.addEventListener('click', () => loadTab(listAddress([])));
  }
}

// One editable row of the project's label dialog; original is the stored
// label it shows, or null for a new one.
function addLabelRow(form, label, original, onDelete) {
  const row = form.querySelector('#manage-labels-row').content.firstElementChild.cloneNode(true);
  row.querySelector('[data-label-name]').value = label.Name;
  row.querySelector('[data-label-description]').value = label.Description;
  const color = row.querySelector('[data-label-color]');
  if (label.Color) {
    // A colour the dialog does not offer (an import may bring one) is the
    // row's own choice, so that saving the other rows keeps it.
    const offered = [...color.options].find((option) => option.value === label.Color.toLowerCase());
    if (!offered) {
      color.append(new Option(`#${label.Color}`, label.Color));
    }
    color.value = offered ? offered.value : label.Color;
  }
  row.dataset.original = original ? original.Name : '';
  row.querySelector('[data-label-delete]').addEventListener('click', () => onDelete(row));
  form.querySelector('#manage-labels-rows').append(row);
  return row;
}

function rowLabel(row) {
  return {
    Name: row.querySelector('[data-label-name]').value.trim(),
    Description: row.querySelector('[data-label-description]').value,
    Color: row.querySelector('[data-label-color]').value,
  };
}

// Renames go one by one (the stored label keeps its tests); then the whole
// list is saved, which adds the new labels and stores descriptions and
// colours. Resolves to the renames (old name to new), or null when a save
// failed.
async function saveLabels(form) {
  const rows = [...form.querySelectorAll('[data-label-row]')];
  const stored = readJSONBlock(document, 'project-labels');
  const renames = new Map();
  for (const row of rows) {
    const label = rowLabel(row);
    const original = stored.find((l) => l.Name === row.dataset.original);
    if (original && label.Name && label.Name !== original.Name) {
      if (!(await sendJSON(`${projectPath()}/labels`, 'PUT', [original, label]))) {
        return null;
      }
      renames.set(original.Name, label.Name);
    }
  }
  const labels = rows.map(rowLabel).filter((l) => l.Name);
  return (await sendJSON(`${projectPath()}/labels`, 'POST', labels)) ? renames : null;
}

function wireProjectLabels(root) {
  const form = root.querySelector('#manage-labels-form');
  if (!form) {
    return;
  }
  const confirmDialog = root.querySelector('#deleteLabels');
  let pending = null;
  const onDelete = (row) => {
    pending = row;
    window.bootstrap.Modal.getOrCreateInstance(confirmDialog).show();
  };
  const dialog = form.closest('.modal');
  dialog.addEventListener('show.bs.modal', () => {
    form.querySelector('#manage-labels-rows').replaceChildren();
    for (const label of readJSONBlock(root, 'project-labels')) {
      addLabelRow(form, label, label, onDelete);
    }
  });
  form.querySelector('#manage-labels-add').addEventListener('click', () => {
    addLabelRow(form, { Name: '', Description: '', Color: '' }, null, onDelete).querySelector('input').focus();
  });
  // A deletion is stored at once, as the confirmation says.
  confirmDialog.querySelector('[data-delete-confirm]').addEventListener('click', async () => {
    const row = pending;
    pending = null;
    await hideDialog(confirmDialog.firstElementChild);
    if (!row) {
      return;
    }
    const name = row.dataset.original;
    row.remove();
    if (name) {
      const rest = readJSONBlock(root, 'project-labels').filter((l) => l.Name !== name);
      if (await sendJSON(`${projectPath()}/labels`, 'POST', rest)) {
        await hideDialog(form);
        const names = readJSONBlock(root, 'label-filter-names').filter((n) => n !== name);
        loadTab(listAddress(names), { push: false, replace: true });
      }
    }
  });
  // The filter follows its labels' new names.
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const renames = await saveLabels(form);
    if (renames) {
      await hideDialog(form);
      loadTab(listAddress(readJSONBlock(root, 'label-filter-names').map((n) => renames.get(n) || n)), { push: false, replace: true });
    }
  });
}

// The dialog of one test's labels, opened from its row.
function wireTestLabels(root) {
  const form = root.querySelector('#test-labels-form');
  if (!form) {
    return;
  }
  const kind = root.dataset.kind;
  let test = '';
  for (const button of root.querySelectorAll('[data-edit-test-labels]')) {
    button.addEventListener('click', () => {
      test = button.dataset.editTestLabels;
      const row = button.closest('[data-test]');
      const carried = [...row.querySelectorAll('[data-test-labels] .vrn-label')].map((chip) => chip.textContent);
      for (const box of form.querySelectorAll('[data-test-label]')) {
        box.checked = carried.includes(box.value);
      }
      form.querySelector('#test-labels-name').textContent = test;
      window.bootstrap.Modal.getOrCreateInstance(form.closest('.modal')).show();
    });
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const project = readJSONBlock(root, 'project-labels');
    const chosen = [...form.querySelectorAll('[data-test-label]:checked')].map((box) => box.value);
    const labels = project.filter((l) => chosen.includes(l.Name));
    if (await sendJSON(`${projectPath()}/${kind}/${segment(test)}/labels`, 'POST', labels)) {
      await hideDialog(form);
      reload();
    }
  });
}

// root is the list's article, with data-kind "testcases" or "testsequences".
export function wireTestList(root) {
  wireFilter(root);
  wireProjectLabels(root);
  wireTestLabels(root);
}
