// The task page of the signed-in user: its two tabs show the open and the
// done tasks in place, keeping the address and the browser's history in
// step, and each task's button turns it from open to done or back; the
// navbar's count of open tasks follows.

import { fetchOK, sendJSON } from './common.js';
import { markCurrent } from './nav.js';
import { showOpenTaskCount } from './task-count.js';
import { showTimes } from './timeago.js';

const views = { opened: '/dashboard/tasks/opened', closed: '/dashboard/tasks/closed' };

function markTab(root, view) {
  for (const tab of root.querySelectorAll('[data-task-tab]')) {
    markCurrent(tab, tab.dataset.taskTab === view);
  }
}

function currentView(root) {
  return root.querySelector('#task-view')?.dataset.taskView || 'opened';
}

// Loads the view's list into the page; with push its address becomes a new
// entry of the history.
async function showView(root, view, { push = false } = {}) {
  const answer = await fetchOK(`${views[view]}/async?fragment=true`);
  if (!answer) {
    return;
  }
  const content = root.querySelector('#task-content');
  content.innerHTML = await answer.text();
  showTimes(content);
  markTab(root, view);
  if (push && window.location.pathname !== views[view]) {
    window.history.pushState({ taskView: view }, '', views[view]);
  }
  showOpenTaskCount(Number(content.querySelector('#task-view').dataset.openCount));
}

function wireToggles(root) {
  root.querySelector('#task-content').addEventListener('click', async (event) => {
    const button = event.target.closest('[data-task-toggle]');
    if (!button) {
      return;
    }
    button.disabled = true;
    const view = currentView(root);
    const index = Number(button.closest('[data-task-index]').dataset.taskIndex);
    const answer = await sendJSON(`${views[view]}?fragment=true`, 'PUT', index);
    button.disabled = false;
    if (answer) {
      await showView(root, view);
    }
  });
}

function wireTabs(root) {
  for (const tab of root.querySelectorAll('[data-task-tab]')) {
    tab.addEventListener('click', (event) => {
      if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey) {
        return;
      }
      event.preventDefault();
      showView(root, tab.dataset.taskTab, { push: true });
    });
  }
  window.history.replaceState({ taskView: currentView(root) }, '', window.location.href);
  window.addEventListener('popstate', (event) => {
    if (event.state && event.state.taskView) {
      showView(root, event.state.taskView);
    }
  });
}

const root = document.querySelector('[data-page="tasks"]');
if (root) {
  showTimes(root);
  markTab(root, currentView(root));
  wireTabs(root);
  wireToggles(root);
}
