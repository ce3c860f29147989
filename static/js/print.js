// Entry module of the print pages: buttons marked data-action="print" open
// the browser's print dialog.

for (const button of document.querySelectorAll('[data-action="print"]')) {
  button.addEventListener('click', () => window.print());
}
