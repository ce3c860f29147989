// Entry module of the print pages: buttons marked data-action="print" open
// the browser's print dialog, and times show as dates.

import { showDates } from './timeago.js';

showDates(document);
for (const button of document.querySelectorAll('[data-action="print"]')) {
  button.addEventListener('click', () => window.print());
}
