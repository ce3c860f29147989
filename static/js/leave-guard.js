// Asks before the page is left while something entered would be lost: a run
// under way (execution.js, which asks through the run's abort dialog) or a
// form whose typed content is not saved (guardTyped, which asks through the
// site frame's leave dialog). Each guard says whether it holds anything
// (active), how it asks (ask(leave), which calls leave() to go on) and the
// address of its page; the first guard that holds anything asks.
//
// Leaving the document (a reload, closing the tab, typing an address) gets
// the browser's own question. Links (a tab, a menu link) and the history
// buttons between the project's tabs are held and handed to the guard's
// ask; a held history step puts the guarded page's address back first, so
// that staying keeps it shown. leaveGuarded holds any other way out that
// the page offers (signing out).

import { isTabLink, loadTab, onTabLeave } from './common.js';
import { hideDialog } from './dialog.js';

const guards = [];

function holding() {
  return guards.find((guard) => guard.active()) || null;
}

// The link that the click follows away from the page, or null: clicks that
// open another tab or window, download, stay on the page or belong to a
// dialog leave nothing.
function leavingLink(event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) {
    return null;
  }
  const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
  if (!link || link.closest('.modal') || link.hasAttribute('download') || link.hasAttribute('data-bs-toggle')) {
    return null;
  }
  if (link.target && link.target !== '_self') {
    return null;
  }
  const to = new URL(link.href);
  const here = new URL(window.location.href);
  if (to.hash && to.origin === here.origin && to.pathname === here.pathname && to.search === here.search) {
    return null;
  }
  return link;
}

function wire() {
  window.addEventListener('beforeunload', (event) => {
    if (holding()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  document.addEventListener('click', (event) => {
    const guard = holding();
    const link = guard && leavingLink(event);
    if (!link) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const target = link.href;
    guard.ask(isTabLink(link) ? () => loadTab(target) : () => window.location.assign(target));
  }, true);
  onTabLeave(() => {
    const guard = holding();
    if (!guard) {
      return null;
    }
    guard.ask(() => window.history.back());
    return guard.address();
  });
}

export function guardLeaving(guard) {
  if (guards.length === 0) {
    wire();
  }
  guards.push(guard);
}

// Calls leave at once when nothing would be lost, else once the guard that
// holds something let it go.
export function leaveGuarded(leave) {
  const guard = holding();
  if (guard) {
    guard.ask(leave);
  } else {
    leave();
  }
}

// Forms with typed content, each with what it held when it was last saved
// or wired, and the address of its page.
const typed = new Map();

// What of the form a user typed or chose: its fields, and the lists that
// its script keeps (marked data-typed, such as the steps of a case).
function contentOf(form) {
  const parts = [];
  for (const field of form.querySelectorAll('input, select, textarea')) {
    if (field.type === 'checkbox' || field.type === 'radio') {
      parts.push(field.checked);
    } else if (field.type === 'file') {
      parts.push(field.files.length);
    } else if (field.type !== 'hidden' && field.type !== 'submit' && field.type !== 'button') {
      parts.push(field.value);
    }
  }
  for (const list of form.querySelectorAll('[data-typed]')) {
    parts.push(list.textContent);
  }
  return JSON.stringify(parts);
}

function changedForm() {
  for (const [form, entry] of typed) {
    if (!form.isConnected) {
      typed.delete(form);
    } else if (contentOf(form) !== entry.content) {
      return { form, ...entry };
    }
  }
  return null;
}

// Leave dialogs that are still fading out: Bootstrap shows such a dialog
// again only in part.
let closing = false;

function askToLeaveTyped(leave) {
  // Every page with a form has the site frame, which brings the dialog.
  const dialog = document.getElementById('modal-leave-page');
  const ask = () => {
    const confirm = dialog.querySelector('#leave-page-confirm');
    const go = () => {
      typed.clear();
      hideDialog(confirm).then(leave);
    };
    confirm.addEventListener('click', go, { once: true });
    dialog.addEventListener('hidden.bs.modal', () => confirm.removeEventListener('click', go), { once: true });
    window.bootstrap.Modal.getOrCreateInstance(dialog).show();
  };
  if (closing) {
    dialog.addEventListener('hidden.bs.modal', ask, { once: true });
  } else {
    ask();
  }
}

let typedGuarded = false;

function watchClosing(dialog) {
  dialog?.addEventListener('hide.bs.modal', () => { closing = true; });
  dialog?.addEventListener('hidden.bs.modal', () => { closing = false; });
}

// Asks before the page is left while the form holds what it did not hold
// now: call it once the page's script has filled the form in.
export function guardTyped(form) {
  if (!typedGuarded) {
    typedGuarded = true;
    watchClosing(document.getElementById('modal-leave-page'));
    guardLeaving({
      active: () => changedForm() !== null,
      ask: askToLeaveTyped,
      address: () => changedForm().address,
    });
  }
  typed.set(form, { content: contentOf(form), address: window.location.href });
}

// What the form holds now is stored: leaving it loses nothing.
export function typedSaved(form) {
  const entry = typed.get(form);
  if (entry) {
    entry.content = contentOf(form);
  }
}
