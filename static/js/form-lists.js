// Pieces that both test forms share: the editable list of preconditions,
// the JSON a page put beside a form, the labels ticked, and what happens
// after a successful save.

import { loadTab, showFragment, testPath } from './common.js';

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
