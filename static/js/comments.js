// Writing comments on a test's page and changing one's own: both answer
// with the comment's HTML ("comment" of tab-project/comment), which takes
// its place in the list. Both ask for a fragment, so that a refusal comes as
// the server's dialog. A typed comment that is not saved asks before the
// page is left (leave-guard.js); cancelling an edit drops what was typed.

import { fragmentURL, newRunID, projectPath, segment, sendForm, withButtonsDisabled } from './common.js';
import { guardTyped } from './leave-guard.js';
import { showTimes } from './timeago.js';

function elementOf(html) {
  const holder = document.createElement('div');
  holder.innerHTML = html.trim();
  const element = holder.firstElementChild;
  showTimes(holder);
  return element;
}

function wireEdit(comment) {
  const form = comment.querySelector('.vrn-comment-edit');
  const open = comment.querySelector('[data-comment-edit]');
  if (!form || !open) {
    return;
  }
  open.addEventListener('click', () => {
    form.classList.remove('d-none');
    open.classList.add('d-none');
  });
  form.querySelector('[data-comment-cancel]').addEventListener('click', () => {
    form.reset();
    form.classList.add('d-none');
    open.classList.remove('d-none');
  });
  guardTyped(form);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const answer = await sendForm(fragmentURL(`${projectPath()}/comment`), 'PUT', new FormData(form));
    if (answer) {
      const replacement = elementOf(await answer.text());
      comment.replaceWith(replacement);
      wireEdit(replacement);
    }
  });
}

// root carries data-kind and data-test, as on the test pages.
export function wireComments(root) {
  const list = root.querySelector('#comment-list');
  if (!list) {
    return;
  }
  list.querySelectorAll('.vrn-comment').forEach(wireEdit);
  const form = root.querySelector('#comment-form');
  if (!form) {
    return;
  }
  // A stored comment empties the form again, which then holds nothing typed
  // (its hidden runID aside, which the guard leaves out).
  guardTyped(form);
  // The form names the comment it writes ("runID"): sent twice, it is
  // stored once. Once stored, the next comment gets a name of its own.
  const runID = form.querySelector('input[name="runID"]');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const address = `${projectPath()}/${root.dataset.kind}/${segment(root.dataset.test)}/`;
    await withButtonsDisabled(form.querySelectorAll('button'), async () => {
      const answer = await sendForm(fragmentURL(address), 'PUT', new FormData(form));
      if (answer) {
        const comment = elementOf(await answer.text());
        list.querySelector('#no-comments')?.remove();
        list.append(comment);
        wireEdit(comment);
        form.reset();
        if (runID) {
          runID.value = newRunID();
        }
      }
    });
  });
}
