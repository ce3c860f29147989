// Marks the navigation links of the page the browser shows: a link with
// data-nav-prefix is current when the page's path starts with that prefix.

export function markCurrentLinks(root) {
  const path = window.location.pathname;
  for (const link of root.querySelectorAll('a[data-nav-prefix]')) {
    if (path.startsWith(link.dataset.navPrefix)) {
      markCurrent(link, true);
    }
  }
}

// Shows the link as the current one of its navigation, or as none.
export function markCurrent(link, current) {
  link.classList.toggle('active', current);
  if (current) {
    link.setAttribute('aria-current', 'page');
  } else {
    link.removeAttribute('aria-current');
  }
}
