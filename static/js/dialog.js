// Error answers of fragment and script requests are dialogs (a Bootstrap
// modal in the answer's HTML). showAnswerDialog puts such a dialog into the
// page and opens it; it is removed again once closed. Scripts in the answer
// are not run.

// Returns false when the answer holds no dialog.
export function showAnswerDialog(html) {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const dialog = parsed.querySelector('.modal');
  if (!dialog || !window.bootstrap) {
    return false;
  }
  document.body.append(dialog);
  dialog.addEventListener('hidden.bs.modal', () => dialog.remove());
  window.bootstrap.Modal.getOrCreateInstance(dialog).show();
  return true;
}

// Dialogs on their way in: Bootstrap ignores a hide until a dialog is
// shown, and adds its "show" class only after the backdrop faded in.
document.addEventListener('show.bs.modal', (event) => { event.target.dataset.opening = ''; });
document.addEventListener('shown.bs.modal', (event) => { delete event.target.dataset.opening; });

// Bootstrap moves the focus to a dialog itself once it has faded in. A field
// that the user went to meanwhile gets it back (before the dialog's own
// handlers run), so that what is typed goes on into that field.
const chosenFields = new WeakMap();
document.addEventListener('focusin', (event) => {
  const dialog = event.target.closest ? event.target.closest('.modal') : null;
  if (dialog && dialog !== event.target && 'opening' in dialog.dataset) {
    chosenFields.set(dialog, event.target);
  }
});
document.addEventListener('shown.bs.modal', (event) => {
  const field = chosenFields.get(event.target);
  chosenFields.delete(event.target);
  if (field && event.target.contains(field)) {
    field.focus();
  }
}, true);

// Closes the dialog that holds the element; resolves once it is hidden, so
// that content replaced afterwards leaves no backdrop behind. A dialog on
// its way in is closed as soon as it is shown.
export function hideDialog(element) {
  const dialog = element.closest('.modal');
  const opening = dialog !== null && 'opening' in dialog.dataset;
  if (!dialog || !window.bootstrap || !(opening || dialog.classList.contains('show'))) {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const instance = window.bootstrap.Modal.getOrCreateInstance(dialog);
    dialog.addEventListener('hidden.bs.modal', () => resolve(), { once: true });
    if (opening) {
      dialog.addEventListener('shown.bs.modal', () => instance.hide(), { once: true });
    } else {
      instance.hide();
    }
  });
}

// A confirmation asked before an action on one named thing (a member to
// remove, a role to delete): each of the buttons carries the name in its
// data attribute key; a click shows the name in the dialog's nameSlot and
// opens it. The confirm button runs act with the name; once act resolves
// true the dialog closes and then done runs.
export function wireConfirmation({ buttons, key, dialog, nameSlot, confirm, act, done }) {
  let name = '';
  for (const button of buttons) {
    button.addEventListener('click', () => {
      name = button.dataset[key];
      dialog.querySelector(nameSlot).textContent = name;
      window.bootstrap.Modal.getOrCreateInstance(dialog).show();
    });
  }
  dialog.querySelector(confirm).addEventListener('click', async () => {
    if (await act(name)) {
      await hideDialog(dialog.firstElementChild);
      done();
    }
  });
}
