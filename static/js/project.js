// Entry module of the pages inside a project (loaded by the project frame):
// follows the tabs and tab links as fragments and wires each page's content
// when it arrives, whether with the full page or later into the tabs. A
// page's root element names its kind in data-page.

import { loadTab, onTabContent, tabContent, wireTabs } from './common.js';
import { wireComments } from './comments.js';
import { wireDashboard } from './dashboard.js';
import { executionPages } from './execution.js';
import { wireTestList } from './labels.js';
import { wireMemberList } from './members.js';
import { markCurrent } from './nav.js';
import { wirePdfForm, wireProtocolList, wireProtocolPrint } from './protocols.js';
import { wireSettings } from './settings.js';
import { wireTestCaseForm } from './testcase-form.js';
import { wireTestSequenceForm } from './testsequence-form.js';
import { wireTestPage } from './tests.js';
import { showTimes } from './timeago.js';

const pages = {
  'testcase-show': (root) => { wireTestPage(root); wireComments(root); },
  'testsequence-show': (root) => { wireTestPage(root); wireComments(root); },
  'testcase-form': wireTestCaseForm,
  'testsequence-form': wireTestSequenceForm,
  dashboard: wireDashboard,
  ...executionPages,
  'test-list': wireTestList,
  'protocol-list': wireProtocolList,
  'protocol-print': wireProtocolPrint,
  'protocol-show': wirePdfForm,
  'member-list': wireMemberList,
  settings: wireSettings,
};

// The version select of a test page shows the chosen version in place.
function wireVersionSelect(container) {
  for (const select of container.querySelectorAll('[data-version-select]')) {
    select.addEventListener('change', () => {
      const url = new URL(window.location.href);
      url.search = '';
      url.searchParams.set('version', select.value);
      loadTab(url.href);
    });
  }
}

// The tab whose path segment (data-tab) follows the project's in the
// address is the current one.
function markCurrentTab() {
  const segments = window.location.pathname.split('/');
  for (const tab of document.querySelectorAll('#project-tabs [data-tab]')) {
    markCurrent(tab.querySelector('a'), segments[3] === tab.dataset.tab);
  }
}

function wireContent(container) {
  markCurrentTab();
  showTimes(container);
  wireVersionSelect(container);
  for (const root of container.querySelectorAll('[data-page]')) {
    const wire = pages[root.dataset.page];
    if (wire) {
      wire(root);
    }
  }
}

const content = tabContent();
if (content) {
  onTabContent(wireContent);
  wireTabs(document.getElementById('project-frame'));
  wireContent(content);
}
