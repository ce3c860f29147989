// Asks before the page is left while active() says that something entered
// would be lost. Leaving the document (a reload, closing the tab, typing an
// address, a link to a page outside the project's tabs) gets the browser's
// own question. Links inside the page and the history buttons only replace
// the tab content, so they are held and handed to ask(leave), which asks the
// page's own way and calls leave() to go on; a held history step puts the
// guarded page's address back first, so that staying keeps it shown.

import { isTabLink, loadTab, onTabLeave } from './common.js';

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

export function guardLeaving({ active, ask, address }) {
  window.addEventListener('beforeunload', (event) => {
    if (active()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  document.addEventListener('click', (event) => {
    if (!active()) {
      return;
    }
    const link = leavingLink(event);
    if (!link) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const target = link.href;
    ask(isTabLink(link) ? () => loadTab(target) : () => window.location.assign(target));
  }, true);
  onTabLeave(() => {
    if (!active()) {
      return null;
    }
    ask(() => window.history.back());
    return address();
  });
}
