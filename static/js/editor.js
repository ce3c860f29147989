// Markdown editors ([data-editor]: a text area, a [data-editor-toggle]
// button and a [data-editor-output] element) show their text as the pages
// will show it, rendered by the server, in place of the text area.

import { fragmentURL, sendForm } from './common.js';

export function wireEditors(root) {
  for (const editor of root.querySelectorAll('[data-editor]')) {
    const toggle = editor.querySelector('[data-editor-toggle]');
    const text = editor.querySelector('textarea');
    const output = editor.querySelector('[data-editor-output]');
    toggle.addEventListener('click', async () => {
      const previewing = !output.classList.contains('d-none');
      if (previewing) {
        output.classList.add('d-none');
        text.classList.remove('d-none');
        toggle.textContent = toggle.dataset.textPreview;
        return;
      }
      // As a fragment request, so that a refusal comes as the dialog.
      const answer = await sendForm(fragmentURL('/markdown'), 'POST', { text: text.value });
      if (!answer) {
        return;
      }
      output.innerHTML = await answer.text();
      output.classList.remove('d-none');
      text.classList.add('d-none');
      toggle.textContent = toggle.dataset.textWrite;
    });
  }
}
