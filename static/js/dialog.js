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

// Closes the dialog that holds the element; resolves once it is hidden, so
// that content replaced afterwards leaves no backdrop behind.
export function hideDialog(element) {
  const dialog = element.closest('.modal');
  if (!dialog || !window.bootstrap || !dialog.classList.contains('show')) {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    dialog.addEventListener('hidden.bs.modal', () => resolve(), { once: true });
    window.bootstrap.Modal.getOrCreateInstance(dialog).hide();
  });
}
