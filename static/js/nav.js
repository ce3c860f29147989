// Marks the navigation links of the page the browser shows: a link with
// data-nav-prefix is current when the page's path starts with that prefix.

export function markCurrentLinks(root) {
  const path = window.location.pathname;
  for (const link of root.querySelectorAll('a[data-nav-prefix]')) {
    if (path.startsWith(link.dataset.navPrefix)) {
      link.classList.add('active');
      link.setAttribute('aria-current', 'page');
    }
  }
}
