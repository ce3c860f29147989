// What every page script needs: requests that show the server's error
// dialog when they fail, fragment loading of the project's tabs with the
// browser's history kept in step, cookie helpers and names in paths.

import { showAnswerDialog } from './dialog.js';
import { renewSession, sessionEnded } from './session.js';

const formType = 'application/x-www-form-urlencoded';
const jsonType = 'application/json';

// The answer when its status is 2xx (or the request was redirected, which
// only writes do); otherwise the error dialog it carries is shown and null
// returned. A request that does not reach the server shows a dialog too. A
// request refused because the page's session has ended is sent anew once
// the user has signed in again in place (session.js). The statuses listed
// in options.answered are the caller's to answer: such an answer is
// returned as it is.
export async function fetchOK(url, options = {}) {
  const { answered = [], ...init } = options;
  let answer;
  try {
    answer = await fetch(url, { credentials: 'same-origin', ...init });
  } catch {
    showProblem(messageText('unreachable'));
    return null;
  }
  if (answer.ok || answer.redirected || answered.includes(answer.status)) {
    return answer;
  }
  if (sessionEnded(answer)) {
    // Not signed in again: the navbar says so, no refusal needs showing.
    return (await renewSession()) ? fetchOK(url, options) : null;
  }
  await showRefusal(answer);
  return null;
}

// Shows the error dialog that a refused answer carries, or its status.
export async function showRefusal(answer) {
  if (!showAnswerDialog(await answer.text())) {
    showProblem(`${answer.status} ${answer.statusText}`);
  }
}

// The JSON of a 2xx answer; null (after the dialog) for any other.
export async function fetchJSON(url, options = {}) {
  const answer = await fetchOK(url, options);
  return answer ? answer.json() : null;
}

// A new name for one write that the server stores once however often it is
// sent (a comment): 32 hexadecimal digits, like the ones its pages carry.
export function newRunID() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Runs send() with the buttons disabled, so that a double click sends once;
// they are enabled again when it is done, whatever came of it.
export async function withButtonsDisabled(buttons, send) {
  const disabled = [...buttons].filter((b) => !b.disabled);
  for (const b of disabled) {
    b.disabled = true;
  }
  try {
    return await send();
  } finally {
    for (const b of disabled) {
      b.disabled = false;
    }
  }
}

// Sends the fields URL-encoded; options as fetchOK's.
export function sendForm(url, method, fields, options = {}) {
  return fetchOK(url, { ...options, method, headers: { 'Content-Type': formType }, body: new URLSearchParams(fields) });
}

// Sends the value as a JSON body; options as fetchOK's.
export function sendJSON(url, method, value, options = {}) {
  return fetchOK(url, { ...options, method, headers: { 'Content-Type': jsonType }, body: JSON.stringify(value) });
}

// A name (of a test, a project, an owner) as one segment of a path.
export function segment(name) {
  return encodeURIComponent(name);
}

// The project's own path, "/owner/project", from the project frame; empty
// outside a project.
export function projectPath() {
  const frame = document.getElementById('project-frame');
  if (!frame) {
    return '';
  }
  return `/${segment(frame.dataset.owner)}/${segment(frame.dataset.project)}`;
}

// The address of a test's page: kind is "testcases" or "testsequences".
export function testPath(kind, name) {
  return `${projectPath()}/${kind}/${segment(name)}/`;
}

export function getCookie(name) {
  for (const part of document.cookie.split(';')) {
    const [key, ...value] = part.trim().split('=');
    if (key === name) {
      return decodeURIComponent(value.join('='));
    }
  }
  return null;
}

export function setCookie(name, value, days = 365) {
  const expires = new Date(Date.now() + days * 864e5).toUTCString();
  document.cookie = `${name}=${encodeURIComponent(value)}; expires=${expires}; path=/; SameSite=Lax`;
}

// The same address with fragment=true, which answers the page's content alone.
export function fragmentURL(address) {
  const url = new URL(address, window.location.href);
  url.searchParams.set('fragment', 'true');
  return url;
}

// The address the browser should show for a fragment's address.
function shownURL(address) {
  const url = new URL(address, window.location.href);
  url.searchParams.delete('fragment');
  return url.href;
}

let onContent = () => {};

// Called with the tab content element after each replacement of its content.
export function onTabContent(callback) {
  onContent = callback;
}

export function tabContent() {
  return document.getElementById('tab-content');
}

// A page's root element carries the document's title in data-page-title,
// since a fragment has no <title> of its own: shows the first one below
// root as the browser tab's title.
export function showPageTitle(root) {
  const titled = root.querySelector('[data-page-title]');
  if (titled) {
    document.title = titled.dataset.pageTitle;
  }
}

// Puts a fragment's HTML into the tab content, names the page in the
// browser's tab and wires it.
export function showFragment(html) {
  const target = tabContent();
  target.innerHTML = html;
  showPageTitle(target);
  onContent(target);
}

// Loads the page behind the address into the tab content. With push the
// address becomes a new entry of the history; otherwise the current entry
// is replaced (or, for the back button, left as it is). Outside a project
// frame the browser simply goes there.
export async function loadTab(address, { push = true, replace = false } = {}) {
  if (!tabContent()) {
    window.location.assign(shownURL(address));
    return false;
  }
  const answer = await fetchOK(fragmentURL(address));
  if (!answer) {
    return false;
  }
  const html = await answer.text();
  const shown = shownURL(address);
  if (push && shown !== window.location.href) {
    window.history.pushState({ tab: true }, '', shown);
  } else if (replace) {
    window.history.replaceState({ tab: true }, '', shown);
  }
  showFragment(html);
  window.scrollTo({ top: 0 });
  return true;
}

const tabLinks = 'a[data-tab-link], #project-tabs a';

// Whether the link's page loads into the tab content (see wireTabs).
export function isTabLink(link) {
  return link.matches(tabLinks);
}

let holdTabLeave = () => null;

// Lets hold decide on each step of the back and forward buttons between the
// pages of the tabs, before the page it returns to is loaded: hold answers
// null to let it go, or the address to show again in its place, whose page
// stays as it is.
export function onTabLeave(hold) {
  holdTabLeave = hold;
}

// Follows clicks on tab links (data-tab-link, and the links of the project's
// tabs) by loading their pages as fragments, and the back and forward
// buttons by loading the page of the address they return to.
export function wireTabs(root) {
  root.addEventListener('click', (event) => {
    const link = event.target.closest(tabLinks);
    if (!link || event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey) {
      return;
    }
    event.preventDefault();
    loadTab(link.href);
  });
  window.history.replaceState({ tab: true }, '', window.location.href);
  window.addEventListener('popstate', (event) => {
    if (!event.state || !event.state.tab) {
      return;
    }
    const kept = holdTabLeave();
    if (kept) {
      window.history.pushState({ tab: true }, '', kept);
      return;
    }
    loadTab(window.location.href, { push: false });
  });
}

// A text of the page's frame, which the server translated (data-text-*).
export function messageText(name) {
  const frame = document.getElementById('project-frame') || document.body;
  return frame.dataset[`text${name[0].toUpperCase()}${name.slice(1)}`] || name;
}

// An error dialog of our own, for failures that bring none.
function showProblem(text) {
  const dialog = document.createElement('div');
  dialog.className = 'modal fade';
  dialog.tabIndex = -1;
  dialog.innerHTML = `<div class="modal-dialog modal-dialog-centered"><div class="modal-content">
    <div class="modal-header"><h5 class="modal-title"></h5>
    <button type="button" class="btn-close" data-bs-dismiss="modal" aria-label="Close"></button></div></div></div>`;
  dialog.querySelector('.modal-title').textContent = text;
  showAnswerDialog(dialog.outerHTML);
}

// Opens the page's dialog of modal/generic-error below root with the text,
// for failures that the script finds itself.
export function showGenericError(root, text) {
  const dialog = root.querySelector('#modal-generic-error');
  dialog.querySelector('#modal-generic-error-text').textContent = text;
  window.bootstrap.Modal.getOrCreateInstance(dialog).show();
}

// The file's content as a data URL ("data:image/png;base64,...").
export function readAsDataURL(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

// A span of time as the pages write it (web/handler/duration_text.h): each
// part with its unit, the parts that are zero left out, "0 min" for none.
export function durationText({ hours = 0, minutes = 0, seconds = 0 }, units) {
  const parts = [[hours, units.hours], [minutes, units.minutes], [seconds, units.seconds]]
    .filter(([n]) => Number(n) !== 0)
    .map(([n, unit]) => `${n} ${unit}`);
  return parts.length ? parts.join(' ') : `0 ${units.minutes}`;
}

// The value of a <script type="application/json"> block below root; an
// empty list when there is none or it holds null.
export function readJSONBlock(root, id) {
  const block = root.querySelector(`#${id}`);
  return block ? JSON.parse(block.textContent) || [] : [];
}
