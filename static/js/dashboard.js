// The project's dashboard holds one table view per variant; the variant
// select shows the chosen one and hides the others. The page comes with the
// tables of one variant only: another's view is an empty section marked
// data-pending until the select first shows it, when its tables are fetched
// from the dashboard's address with that variant. A table wider than the
// screen opens at its last SUT versions, the newest; the tests' names stay
// in sight as it scrolls back (static/css/project.css).

import { fetchOK, fragmentURL } from './common.js';

const views = (root) => [...root.querySelectorAll('section[data-variant]')];

function showNewestVersions(view) {
  for (const box of view.querySelectorAll('.table-responsive')) {
    box.scrollLeft = box.scrollWidth;
    markScrolled(box);
  }
}

// While older versions lie to the left, the names' column casts a shadow.
function markScrolled(box) {
  box.classList.toggle('vrn-scrolled', box.scrollLeft > 0);
}

async function fill(pending, select) {
  pending.dataset.loading = 'true';
  const url = fragmentURL(window.location.href);
  url.searchParams.set('variant', pending.dataset.variant);
  const answer = await fetchOK(url);
  const html = answer ? await answer.text() : '';
  const loaded = views(new DOMParser().parseFromString(html, 'text/html'))
    .find((view) => view.dataset.variant === pending.dataset.variant && !view.hasAttribute('data-pending'));
  if (!loaded || !pending.isConnected) {
    delete pending.dataset.loading;  // a later choice tries again
    return;
  }
  loaded.hidden = loaded.dataset.variant !== select.value;
  const view = document.importNode(loaded, true);
  pending.replaceWith(view);
  showNewestVersions(view);
}

export function wireDashboard(root) {
  const select = root.querySelector('[data-variant-select]');
  if (!select) {
    return;
  }
  const show = () => {
    for (const view of views(root)) {
      view.hidden = view.dataset.variant !== select.value;
      if (!view.hidden && view.hasAttribute('data-pending') && !view.dataset.loading) {
        fill(view, select);
      } else if (!view.hidden) {
        showNewestVersions(view);
      }
    }
  };
  root.addEventListener('scroll', (event) => {
    if (event.target.classList?.contains('table-responsive')) {
      markScrolled(event.target);
    }
  }, true);
  select.addEventListener('change', show);
  show();
}
