// The buttons of a test case's or sequence's page: the delete dialog's
// confirmation and the tester assignment dialog.

import { fetchOK, loadTab, projectPath, segment, sendForm } from './common.js';
import { hideDialog as hide } from './dialog.js';

// root carries data-kind ("testcases" or "testsequences") and data-test.
export function wireTestPage(root) {
  const testPath = `${projectPath()}/${root.dataset.kind}/${segment(root.dataset.test)}`;

  const confirm = root.querySelector('[data-delete-confirm]');
  if (confirm) {
    confirm.addEventListener('click', async () => {
      confirm.disabled = true;
      const answer = await fetchOK(testPath, { method: 'DELETE' });
      confirm.disabled = false;
      if (answer) {
        hide(confirm);
        window.location.assign(`${projectPath()}/`);
      }
    });
  }

  const testers = root.querySelector('#tester-assignment-form');
  if (testers) {
    testers.addEventListener('submit', async (event) => {
      event.preventDefault();
      const names = [...testers.querySelectorAll('input[name="tester"]:checked')].map((box) => box.value);
      const answer = await sendForm(`${testPath}/tester`, 'PUT', { newtesters: JSON.stringify(names) });
      if (answer) {
        hide(testers);
        loadTab(window.location.href, { push: false });
      }
    });
  }
}
