// The navbar's badge of the signed-in user's open tasks. The task page sets
// it from the list it shows; a saved run, which closes the runner's tasks
// for its test, asks the server for the number anew.

// Shows the number in the badge, which is gone at none.
export function showOpenTaskCount(count) {
  const link = document.getElementById('navbar-tasks');
  if (!link) {
    return;
  }
  let badge = document.getElementById('navbar-task-count');
  if (count <= 0) {
    badge?.remove();
    return;
  }
  if (!badge) {
    badge = document.createElement('span');
    badge.id = 'navbar-task-count';
    badge.className = 'badge rounded-pill text-bg-warning';
    link.append(badge);
  }
  const hidden = document.createElement('span');
  hidden.className = 'visually-hidden';
  hidden.textContent = ` ${link.dataset.textOpenTasks}`;
  badge.replaceChildren(String(count), hidden);
}

// The open tasks' list tells their number; the badge stays as it is when
// the list cannot be had.
export async function refreshOpenTaskCount() {
  if (!document.getElementById('navbar-tasks')) {
    return;
  }
  const answer = await fetch('/dashboard/tasks/opened/async?fragment=true', { credentials: 'same-origin' });
  if (!answer.ok) {
    return;
  }
  const list = new DOMParser().parseFromString(await answer.text(), 'text/html').getElementById('task-view');
  if (list) {
    showOpenTaskCount(Number(list.dataset.openCount));
  }
}
