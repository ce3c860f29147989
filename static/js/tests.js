// The buttons of a test case's or sequence's page: the delete dialog's
// confirmation, the tester assignment dialog and the duplicate dialog. Each
// write asks for a fragment, so that a refusal comes as the server's dialog.

import { fragmentURL, fetchOK, loadTab, projectPath, segment, sendForm, showFragment, testPath } from './common.js';
import { hideDialog as hide } from './dialog.js';

// root carries data-kind ("testcases" or "testsequences") and data-test.
export function wireTestPage(root) {
  const kind = root.dataset.kind;
  const path = `${projectPath()}/${kind}/${segment(root.dataset.test)}`;

  // After a delete, the list of the test's kind in place of the page that is gone.
  const confirm = root.querySelector('[data-delete-confirm]');
  if (confirm) {
    confirm.addEventListener('click', async () => {
      confirm.disabled = true;
      const answer = await fetchOK(fragmentURL(`${path}/`), { method: 'DELETE' });
      confirm.disabled = false;
      if (answer) {
        await hide(confirm);
        loadTab(`${projectPath()}/${kind}/`, { push: false, replace: true });
      }
    });
  }

  const testers = root.querySelector('#tester-assignment-form');
  if (testers) {
    testers.addEventListener('submit', async (event) => {
      event.preventDefault();
      const names = [...testers.querySelectorAll('input[name="tester"]:checked')].map((box) => box.value);
      const answer = await sendForm(fragmentURL(`${path}/tester`), 'PUT', { newtesters: JSON.stringify(names) });
      if (answer) {
        await hide(testers);
        loadTab(window.location.href, { push: false });
      }
    });
  }

  // The answer is the copy's page, shown under the copy's address.
  const duplicate = root.querySelector('#duplicate-form');
  if (duplicate) {
    duplicate.addEventListener('submit', async (event) => {
      event.preventDefault();
      const submit = duplicate.querySelector('[type="submit"]');
      submit.disabled = true;
      const answer = await sendForm(fragmentURL(`${path}/duplicate`), 'POST', new FormData(duplicate));
      submit.disabled = false;
      if (answer) {
        const name = decodeURIComponent(answer.headers.get('newName'));
        const html = await answer.text();
        await hide(duplicate);
        window.history.pushState({ tab: true }, '', testPath(kind, name));
        showFragment(html);
      }
    });
  }
}
