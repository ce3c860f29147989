// The project's dashboard holds one table view per variant; the variant
// select shows the chosen one and hides the others.

export function wireDashboard(root) {
  const select = root.querySelector('[data-variant-select]');
  if (!select) {
    return;
  }
  const show = () => {
    for (const view of root.querySelectorAll('[data-variant]')) {
      view.hidden = view.dataset.variant !== select.value;
    }
  };
  select.addEventListener('change', show);
  show();
}
