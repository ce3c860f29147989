// The road a new team walks, in headless Chromium against a server that
// starts on an empty data directory:
//  1. ada, the first account, becomes the administrator and opens
//     self-registration; maria registers, signs in, creates the private
//     project "Web shop" with an image and finds it on the explore page.
//  2. maria adds the SUT versions 1.0 and 2.0 with variants through the
//     new-case form, two labels, three cases (steps, preconditions,
//     durations, Markdown with a table and a link) and the sequence Buying
//     of two of them; edits a case (its history shows version 2), comments
//     on it, adds tom (who registered too) as a tester and assigns him a
//     case and the sequence.
//  3. tom signs in, finds both tasks, runs the case (a step failed, with the
//     observed behaviour and a pasted screenshot), then the sequence; both
//     tasks are closed.
//  4. maria reads the dashboard, the protocol pages and their PDFs, the
//     print views of the sequence and the case list; exports the project and
//     imports the file as "Web shop copy", which holds the same cases,
//     versions and sequence.
//  5. A build script reads nothing but the token that maria copies from the
//     settings page and asks the CI endpoint about both SUT versions.
//  6. On the way: tom is refused the settings, a visitor the private
//     project, and a form posted from another site changes nothing.
// Any console error, page error, failed request or answer of 400 and more
// that the road does not expect fails it. Run by road_test.cpp:
//
//   node road.mjs <site URL> <screenshot folder>
//
// Prints one line per step, the files it downloaded ("pdf: <path>",
// "sequence pdf: <path>", "export: <path>"), the token ("token: <token>") and "walked the whole
// road" at the end; otherwise the failed step, and exits 1.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { launch, scaled } from './chromium.mjs';
import { addStep, expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const owner = 'maria';
const project = 'Web shop';
const projectPath = `/${owner}/${encodeURIComponent(project)}`;
const at = (path) => `${site}${projectPath}${path}`;

const people = {
  ada: { display: 'Ada Admin', email: 'ada@example.org', password: 'ada keeps the keys' },
  maria: { display: 'Maria Keller', email: 'maria@example.org', password: 'maria plans tests' },
  tom: { display: 'Tom Tester', email: 'tom@example.org', password: 'tom runs tests' },
};

// What went wrong in any page, and the answers of 400 and more that a step
// expects (each seen once at most).
const problems = [];
const expected = [];

function expectRefusal(status, path) {
  expected.push({ status, path, seen: false });
}

function takeExpected(status, url) {
  const path = new URL(url).pathname;
  const refusal = expected.find((e) => !e.seen && e.status === status && e.path === path);
  if (refusal) refusal.seen = true;
  return refusal !== undefined;
}

// Chromium reports every answer of 400 and more as a console error as well.
function isReportOfExpected(message) {
  const url = message.location().url;
  if (!url || !/the server responded with a status of (\d+)/.test(message.text())) return false;
  const status = Number(message.text().match(/status of (\d+)/)[1]);
  const path = new URL(url).pathname;
  return expected.some((e) => e.seen && e.status === status && e.path === path);
}

function watch(page, who) {
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => problems.push(`${who}: the page threw ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !isReportOfExpected(m)) problems.push(`${who}: console error ${m.text()} (${m.location().url})`);
  });
  // Chromium reports an answer whose empty body a script never reads, and
  // a download, as aborted: only a request that got no answer failed. It
  // aborts too what a page that is left still loads (its icon, on a loaded
  // machine): that is the browser's doing, not the server's.
  page.on('requestfailed', async (r) => {
    const error = r.failure()?.errorText;
    if (!(await r.response()) && error !== 'net::ERR_ABORTED') {
      problems.push(`${who}: ${r.method()} ${r.url()} failed: ${error}`);
    }
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && !takeExpected(r.status(), r.url())) {
      problems.push(`${who}: ${r.request().method()} ${r.url()} answered ${r.status()}`);
    }
  });
  return page;
}

let stepName = 'starting';
async function step(name, run) {
  stepName = name;
  await run();
  // Late console messages of the step's last answer.
  await new Promise((resolve) => setTimeout(resolve, 100));
  if (problems.length) throw new Error(problems.join('\n'));
  const missed = expected.filter((e) => !e.seen);
  if (missed.length) throw new Error(`no refusal came for ${missed.map((e) => `${e.status} ${e.path}`).join(', ')}`);
  expected.length = 0;
  console.log(`ok: ${name}`);
}

async function noBackdrop(page) {
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}

async function openDialog(page, button, dialog) {
  await noBackdrop(page);
  await page.click(button);
  await page.locator(dialog).waitFor({ state: 'visible' });
}

async function closedDialog(page, dialog) {
  await page.locator(dialog).waitFor({ state: 'hidden' });
  await noBackdrop(page);
}

async function texts(page, selector) {
  return (await page.locator(selector).allTextContents()).map((t) => t.trim());
}

// Registers through the link (the navbar's unless given).
async function register(page, name, link = 'nav a[href="/register"]') {
  const person = people[name];
  await page.click(link);
  await page.locator('#register-form').waitFor();
  await page.fill('#register-display-name', person.display);
  await page.fill('#register-user-name', name);
  await page.fill('#register-email', person.email);
  await page.fill('#register-password', person.password);
  await page.fill('#register-password-repeat', person.password);
  await page.click('#register-submit');
  await page.locator('#register-done').waitFor({ state: 'visible' });
  await expectText(page, '#register-done', name);
}

async function signInAs(page, name) {
  await signIn(page, name, people[name].password);
  await expectText(page, '#navbar-user', people[name].display);
}

// A PNG drawn in the page: a stand-in for a logo or a screenshot.
async function drawnPng(page, width, height, color) {
  const base64 = await page.evaluate(async ([w, h, c]) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = c;
    ctx.fillRect(0, 0, w, h);
    return canvas.toDataURL('image/png').split(',')[1];
  }, [width, height, color]);
  return Buffer.from(base64, 'base64');
}

// Pastes the PNG into the text area as the clipboard brings a screenshot.
async function pastePng(page, selector, name, png) {
  await page.evaluate(([sel, file, base64]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], file, { type: 'image/png' }));
    const text = document.querySelector(sel);
    text.focus();
    text.setSelectionRange(text.value.length, text.value.length);
    text.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, [selector, name, png.toString('base64')]);
}

// Opens the project's tab and waits for its page.
const tabPages = {
  dashboard: '[data-page="dashboard"]',
  testcases: '[data-page="test-list"][data-kind="testcases"]',
  testsequences: '[data-page="test-list"][data-kind="testsequences"]',
  members: '[data-page="member-list"]',
};
async function openTab(page, tab) {
  // What the tab shows now is marked, so that the wait is for the page to come.
  await page.evaluate(() => { for (const e of document.querySelectorAll('#tab-content > *')) e.dataset.old = ''; });
  await page.click(`#project-tabs [data-tab="${tab}"] a`);
  await page.locator(`#tab-content ${tabPages[tab]}:not([data-old])`).waitFor();
  await page.locator(`#project-tabs [data-tab="${tab}"] a.active`).waitFor();
}

// Opens the test from its list: kind is "testcases" or "testsequences".
async function openTest(page, kind, name) {
  await openTab(page, kind);
  await page.click(`#test-list [data-test="${name}"] > a`);
  await page.locator(`[data-page="${kind.slice(0, -1)}-show"][data-test="${name}"]`).waitFor();
}

// The three cases of the road.
const cases = [
  {
    name: 'Sign in',
    description: 'A customer signs in from the start page.',
    preconditions: ['An account exists'],
    steps: [['Open the start page', 'The sign-in link shows'], ['Sign in with the account', 'The account page greets the customer']],
    minutes: 10,
    sut: { '1.0': ['Linux', 'Windows'], '2.0': ['Linux'] },
    labels: ['smoke'],
  },
  {
    name: 'Search the catalogue',
    description: 'Searches that must find something:\n\n| Term | Hits |\n|------|------|\n| lamp | 3 |\n| desk | 1 |\n\n'
      + 'The terms come from the [catalogue](https://example.org/catalogue).',
    preconditions: ['The catalogue is loaded', 'The search index is fresh'],
    steps: [['Search for lamp', 'Three lamps show'], ['Search for desk', 'One desk shows']],
    minutes: 20,
    sut: { '2.0': ['Linux'] },
    labels: ['smoke', 'search'],
  },
  {
    name: 'Pay by card',
    description: 'Paying for the cart with a **test card**.',
    preconditions: ['A test card is at hand'],
    steps: [['Open the cart at https://shop.example.org/checkout/cart?session=0123456789abcdef0123456789abcdef',
      'The cart shows its items'], ['Pay with the test card', 'The receipt shows']],
    minutes: 65,
    sut: { '1.0': ['Linux', 'Windows'], '2.0': ['Linux'] },
    labels: [],
  },
];

// Creates the case through the new-case form; the SUT versions to add
// (version and variant) go to the project through the form's dialog first.
async function createCase(page, c, addVersions = []) {
  await openTab(page, 'testcases');
  await page.click('#button-new-test');
  await page.locator('[data-page="testcase-form"][data-mode="new"]').waitFor();
  await page.fill('#inputTestCaseName', c.name);
  await page.fill('#inputTestCaseDescription', c.description);
  for (const p of c.preconditions) {
    await page.fill('#inputPrecondition', p);
    await page.click('#button-add-precondition');
  }
  for (const [action, result] of c.steps) await addStep(page, action, result);
  await page.fill('#inputHours', String(Math.floor(c.minutes / 60)));
  await page.fill('#inputMinutes', String(c.minutes % 60));
  await openDialog(page, '[data-bs-target="#modal-manage-versions"]', '#modal-manage-versions');
  for (const [version, variant] of addVersions) {
    await page.fill('#inputNewSUTVersion', version);
    await page.fill('#inputNewVariant', variant);
    await page.click('#button-add-sut-version');
    await page.locator(`[data-sut-version="${version}"] input[value="${variant}"]`).waitFor();
  }
  if (addVersions.length) await shot(page, '2-sut-versions');
  for (const [version, variants] of Object.entries(c.sut)) {
    for (const variant of variants) await page.check(`[data-sut-version="${version}"] input[value="${variant}"]`);
  }
  await page.click('#manage-versions-submit');
  await closedDialog(page, '#modal-manage-versions');
  for (const label of c.labels) await page.getByRole('checkbox', { name: label }).check();
  await page.click('#button-save');
  await page.locator(`[data-page="testcase-show"][data-test="${c.name}"][data-version="1"]`).waitFor();
}

// The hostile page of another site: a button that posts a form to the
// project's settings, as if the signed-in owner meant to make it public.
// It is served from another port of the same host, so the browser sends
// the session's cookie along, as it would from any page of the same site.
function startHostileSite() {
  const page = `<!doctype html><title>Win a prize</title>
<form method="post" action="${site}${projectPath}/settings/project">
  <input type="hidden" name="inputProjectDesc" value="Owned">
  <input type="hidden" name="optionsProjectVisibility" value="public">
  <button id="claim">Claim your prize</button>
</form>`;
  const server = createServer((req, res) => {
    if (req.url === '/favicon.ico') {
      res.writeHead(204);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const browser = await launch();
let current;
try {
  const newPerson = async (who, permissions = []) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true, permissions });
    current = watch(await context.newPage(), who);
    return current;
  };
  const ada = await newPerson('ada');

  await step('1 the first account becomes the administrator', async () => {
    await ada.goto(`${site}/`);
    expectAddress(ada, '/explore/projects');
    await shot(ada, '1-empty-site');
    await register(ada, 'ada', '#explore-first-account a');
    expectEqual('the note on the first account', await ada.locator('#register-first-account').count(), 0);
    await signInAs(ada, 'ada');
    await ada.click('#navbar-user');
    await ada.click('a[href="/settings"]');
    await ada.locator('#settings-form').waitFor();
    await ada.check('#settings-registration');
    await ada.click('#settings-submit');
    await ada.locator('#settings-saved').waitFor({ state: 'visible' });
    await shot(ada, '1-registration-opened');
  });

  // maria copies the project's token for the build script.
  const maria = await newPerson('maria', ['clipboard-read', 'clipboard-write']);
  await step('1 maria registers and creates a private project with an image', async () => {
    await maria.goto(`${site}/`);
    await register(maria, 'maria');
    await signInAs(maria, 'maria');
    await maria.click('nav button:has-text("New")');
    await maria.click('a[href="/projects/new"]');
    await maria.locator('#project-form').waitFor();
    await maria.fill('#inputProjectName', project);
    await maria.fill('#inputProjectDesc', 'The shop\'s web front end');
    await maria.check('#visibility-private');
    const logo = await drawnPng(maria, 64, 64, '#2a7');
    await maria.setInputFiles('#inputProjectLogo', { name: 'logo.png', mimeType: 'image/png', buffer: logo });
    await maria.waitForFunction(() => document.querySelector('#project-image-preview').src.startsWith('data:image/png'));
    await shot(maria, '1-new-project');
    await Promise.all([maria.waitForURL(`${site}${projectPath}/dashboard/`), maria.click('#button-create')]);
    await expectText(maria, '#project-name', project);
    await expectText(maria, '#project-visibility', 'private');
    await shot(maria, '1-project-dashboard');

    await maria.click('nav a[href="/explore/projects"]');
    const card = maria.locator(`[data-project="${owner}/${project}"]`);
    await card.waitFor();
    await expectText(maria, `[data-project="${owner}/${project}"] .card-title`, project);
    const image = card.locator('img');
    await maria.waitForFunction((img) => img.complete && img.naturalWidth === 64, await image.elementHandle());
    await shot(maria, '1-explore');
  });

  await step('2 maria adds two labels', async () => {
    await maria.click(`[data-project="${owner}/${project}"]`);
    await maria.locator('[data-page="dashboard"]').waitFor();
    await openTab(maria, 'testcases');
    await openDialog(maria, '#button-manage-labels', '#modal-manage-labels');
    for (const [name, description, color] of [['smoke', 'Runs on every build', 'ff0000'], ['search', 'The catalogue search', '007bff']]) {
      await maria.click('#manage-labels-add');
      const row = maria.locator('#manage-labels-rows [data-label-row]').last();
      await row.locator('[data-label-name]').fill(name);
      await row.locator('[data-label-description]').fill(description);
      await row.locator('[data-label-color]').selectOption(color);
    }
    await shot(maria, '2-labels');
    await maria.click('#manage-labels-save');
    await closedDialog(maria, '#modal-manage-labels');
    await maria.locator('[data-filter-label="search"]').waitFor();
    expectEqual('the label chips', await texts(maria, '[data-filter-label]'), ['search', 'smoke']);
  });

  await step('2 maria adds the SUT versions and creates three cases', async () => {
    for (const [i, c] of cases.entries()) {
      await createCase(maria, c, i === 0 ? [['1.0', 'Linux'], ['1.0', 'Windows'], ['2.0', 'Linux']] : []);
      await shot(maria, `2-case-${c.name.replaceAll(' ', '-')}`);
    }
    await openTest(maria, 'testcases', cases[1].name);
    expectEqual('the table of the description', await texts(maria, '#test-description table td'), ['lamp', '3', 'desk', '1']);
    // A Markdown table keeps its columns apart, with lines between the cells.
    expectEqual('the lines of the table', await maria.$eval('#test-description td', (td) => getComputedStyle(td).borderTopStyle), 'solid');
    expectEqual('the link of the description', await maria.getAttribute('#test-description a', 'href'), 'https://example.org/catalogue');
    expectEqual('the preconditions', await texts(maria, '#test-preconditions li'), cases[1].preconditions);
    await expectText(maria, '#test-duration', '20 min');
    expectEqual('the labels', await texts(maria, '#test-labels .badge'), ['search', 'smoke']);
    await shot(maria, '2-case-with-markdown');
    await openTab(maria, 'testcases');
    expectEqual('the cases', await texts(maria, '#test-list [data-test] > a'), ['Pay by card', 'Search the catalogue', 'Sign in']);
  });

  await step('2 maria creates the sequence Buying of two cases', async () => {
    await openTab(maria, 'testsequences');
    await maria.click('#button-new-test');
    await maria.locator('[data-page="testsequence-form"][data-mode="new"]').waitFor();
    await maria.fill('#inputTestSequenceName', 'Buying');
    await maria.fill('#inputTestSequenceDescription', 'Sign in and pay.');
    await maria.fill('#inputPrecondition', 'The cart holds one item');
    await maria.click('#button-add-precondition');
    await openDialog(maria, '#button-add-cases', '#modal-testcase-selection');
    await maria.getByRole('checkbox', { name: 'Sign in' }).check();
    await maria.getByRole('checkbox', { name: 'Pay by card' }).check();
    await maria.click('#testcase-selection-submit');
    await closedDialog(maria, '#modal-testcase-selection');
    // The dialog adds in its own order, by name; Sign in comes first.
    await maria.click('#sequence-case-list li[data-name="Sign in"] [data-move="up"]');
    expectEqual('the cases in order', await maria.locator('#sequence-case-list li').evaluateAll((items) => items.map((i) => i.dataset.name)),
                ['Sign in', 'Pay by card']);
    await expectText(maria, '#sequence-duration', '1 h 15 min');
    await shot(maria, '2-new-sequence');
    await maria.click('#button-save');
    await maria.locator('[data-page="testsequence-show"][data-version="1"]').waitFor();
    await expectText(maria, '#test-name', 'Buying');
    await shot(maria, '2-sequence');
  });

  await step('2 maria edits Sign in, which gets a second version, and comments on it', async () => {
    await openTest(maria, 'testcases', 'Sign in');
    await maria.click('#button-edit');
    await maria.locator('[data-page="testcase-form"][data-mode="edit"]').waitFor();
    await addStep(maria, 'Sign out', 'The start page shows the sign-in link again');
    await maria.fill('#inputCommitMessage', 'Sign out at the end');
    await shot(maria, '2-edit-case');
    await maria.click('#button-save');
    await maria.locator('[data-page="testcase-show"][data-test="Sign in"][data-version="2"]').waitFor();
    expectEqual('the steps', (await texts(maria, '#test-steps tbody tr')).length, 3);
    await maria.click('#button-history');
    await maria.locator('#test-history [data-version="2"]').waitFor();
    await expectText(maria, '#test-history [data-version="2"]', 'Sign out at the end');
    await maria.locator('#test-history [data-version="1"]').waitFor();
    await shot(maria, '2-history');
    await maria.click('#button-back');
    await maria.locator('[data-page="testcase-show"]').waitFor();
    await maria.fill('#commentText', 'Step 3 needs the **new** sign-out link.');
    await maria.click('#comment-form [type="submit"]');
    await maria.locator('#comment-list .vrn-comment').waitFor();
    await expectText(maria, '#comment-list .vrn-comment-text strong', 'new');
    await expectText(maria, '#comment-list .vrn-comment-author', 'Maria Keller');
    await shot(maria, '2-comment');
  });

  const tom = await newPerson('tom');
  await step('2 tom registers; maria makes him a tester and assigns him a case and the sequence', async () => {
    await tom.goto(`${site}/`);
    await register(tom, 'tom');
    current = maria;
    await openTab(maria, 'members');
    await openDialog(maria, '#button-add-member', '#modal-add-member');
    await maria.check('#candidate-tom');
    await maria.selectOption('[data-candidate="tom"] [data-candidate-role]', 'Tester');
    await shot(maria, '2-add-member');
    await maria.click('#add-member-save');
    await maria.locator('[data-member="tom"]').waitFor();
    await noBackdrop(maria);
    await shot(maria, '2-members');
    for (const [kind, name] of [['testcases', 'Search the catalogue'], ['testsequences', 'Buying']]) {
      await openTest(maria, kind, name);
      await openDialog(maria, '#button-assign', '#modal-tester-assignment');
      await maria.getByRole('checkbox', { name: /tom/ }).check();
      await maria.click('#tester-assignment-submit');
      await maria.locator('#test-testers [data-tester="tom"]').waitFor();
      await noBackdrop(maria);
    }
    await expectText(maria, '#test-testers', 'Tom Tester');
    await shot(maria, '2-assigned');
  });

  // One run of a case on the start page shown: the SUT version and variant
  // when the case runs alone, the steps' results, and the summary's;
  // onPage looks at each page of the run, onStep at each step once its
  // result is chosen.
  async function runCase(page, { sut, results, onPage = async () => {}, onStep = async () => {}, result, comment }) {
    await page.locator('[data-page="execution-start"]').waitFor();
    await onPage('the start page');
    if (sut) {
      await page.selectOption('#execution-sut-version', sut[0]);
      await page.selectOption('#execution-sut-variant', sut[1]);
    }
    await page.click('#execution-start');
    for (let k = 1; k <= results.length; k += 1) {
      await page.locator(`[data-page="execution-step"][data-step="${k}"]`).waitFor();
      await page.click(`label[for="result-${results[k - 1]}"]`);
      await onPage(`step ${k}`);
      await onStep(k);
      await page.click('#execution-next');
    }
    await page.locator('[data-page="execution-summary"]').waitFor();
    await onPage('the summary');
    await page.click(`label[for="result-${result}"]`);
    await page.fill('#execution-comment', comment);
    await page.click('#execution-save');
  }

  await step('3 tom finds his tasks and runs the case with a failed step', async () => {
    current = tom;
    await signInAs(tom, 'tom');
    await expectText(tom, '#navbar-task-count', '2');
    await tom.click('#navbar-tasks');
    await tom.locator('[data-task-view="opened"]').waitFor();
    expectEqual('the open tasks', (await texts(tom, '#task-list .vrn-task a')).sort(), ['Buying', 'Search the catalogue']);
    await shot(tom, '3-tasks');
    await tom.click('#task-list .vrn-task a:text-is("Search the catalogue")');
    await tom.locator('[data-page="testcase-show"][data-test="Search the catalogue"]').waitFor();
    await tom.click('#button-execute');
    await runCase(tom, {
      sut: ['2.0', 'Linux'],
      results: [1, 3],
      onStep: async (k) => {
        if (k === 1) await tom.fill('#execution-observed', 'Three lamps show');
        if (k !== 2) return;
        await tom.fill('#execution-observed', 'No desk shows; the list stays empty.');
        await pastePng(tom, '#execution-observed', 'empty-list.png', await drawnPng(tom, 60, 30, '#c00'));
        await tom.waitForFunction(() => document.querySelector('#execution-observed').value.includes('](/data/projects/'));
        await shot(tom, '3-failed-step');
      },
      result: 3,
      comment: 'The desk is missing from the index',
    });
    await tom.locator('[data-page="testcase-show"]').waitFor();
    // The run closed the case's task; the navbar counts the one left.
    await expectText(tom, '#navbar-task-count', '1');
    await shot(tom, '3-case-saved');
  });

  // Nothing of a page is out of sight to the side, also on a phone.
  async function expectFitsTheWidth(page, what) {
    const [wide, screen] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
    if (wide > screen) throw new Error(`${what} is ${wide} pixels wide on a screen of ${screen}`);
  }

  await step('3 tom runs the sequence on his phone; both tasks are closed', async () => {
    await tom.setViewportSize({ width: 390, height: 844 });
    await tom.click('.navbar-toggler');
    await tom.click('#navbar-tasks');
    await tom.locator('[data-task-view="opened"]').waitFor();
    expectEqual('the open tasks', await texts(tom, '#task-list .vrn-task a'), ['Buying']);
    await tom.click('#task-list .vrn-task a:text-is("Buying")');
    await tom.locator('[data-page="testsequence-show"]').waitFor();
    await tom.click('#button-execute');
    await tom.locator('[data-page="execution-sequence-start"]').waitFor();
    await tom.selectOption('#execution-sut-version', '1.0');
    await tom.selectOption('#execution-sut-variant', 'Linux');
    await shot(tom, '3-sequence-start');
    await expectFitsTheWidth(tom, 'the sequence\'s start page');
    await tom.click('#execution-start');
    const fits = (name) => async (what) => expectFitsTheWidth(tom, `${what} of ${name}`);
    await runCase(tom, { results: [1, 1, 1], result: 1, comment: 'Signs in and out', onPage: fits('Sign in') });
    await runCase(tom, {
      results: [1, 1],
      result: 1,
      comment: 'Paid',
      onPage: fits('Pay by card'),
      onStep: async (k) => { if (k === 1) await shot(tom, '3-phone-step'); },
    });
    await tom.locator('[data-page="execution-sequence-summary"]').waitFor();
    await expectFitsTheWidth(tom, 'the sequence\'s summary');
    await shot(tom, '3-sequence-summary');
    await tom.click('#execution-save');
    await tom.locator('[data-page="testsequence-show"]').waitFor();
    await tom.locator('#navbar-task-count').waitFor({ state: 'detached' });
    await tom.setViewportSize({ width: 1280, height: 900 });
    await tom.click('#navbar-tasks');
    await tom.locator('#task-list-empty').waitFor();
    if (await tom.locator('#navbar-task-count').count()) throw new Error('the task page counts open tasks');
    await tom.click('[data-task-tab="closed"]');
    await tom.locator('[data-task-view="closed"]').waitFor();
    expectEqual('the closed tasks', (await texts(tom, '#task-list .vrn-task a')).sort(), ['Buying', 'Search the catalogue']);
    await shot(tom, '3-tasks-closed');
  });

  await step('6 tom is refused the settings', async () => {
    await tom.goto(at('/dashboard/'));
    expectEqual('the settings tab for a tester', await tom.locator('#project-tabs [data-tab="settings"]').count(), 0);
    expectRefusal(403, `${projectPath}/settings/project`);
    const refused = await tom.goto(at('/settings/project'));
    expectEqual('the status', refused.status(), 403);
    await expectText(tom, 'h1', 'Unauthorized');
    await shot(tom, '6-tester-settings');
  });

  await step('4 maria reads the results on the dashboard', async () => {
    current = maria;
    await maria.goto(at('/'));
    await maria.locator('[data-page="dashboard"]').waitFor();
    const row = async (kind, name) => texts(maria, `section[data-variant="Linux"] table[data-kind="${kind}"] tr:has(th a:text-is("${name}")) td`);
    expectEqual('Sign in on Linux', await row('testcases', 'Sign in'), ['Pass', 'Not assessed']);
    expectEqual('Search on Linux', await row('testcases', 'Search the catalogue'), ['Not applicable', 'Fail']);
    expectEqual('Pay by card on Linux', await row('testcases', 'Pay by card'), ['Pass', 'Not assessed']);
    expectEqual('Buying on Linux', await row('testsequences', 'Buying'), ['Pass', 'Not assessed']);
    await shot(maria, '4-dashboard');
    await maria.selectOption('#dashboard-variant', 'Windows');
    await maria.locator('section[data-variant="Windows"]').waitFor({ state: 'visible' });
    const windows = await texts(maria, 'section[data-variant="Windows"] table[data-kind="testcases"] tr:has(th a:text-is("Sign in")) td');
    expectEqual('Sign in on Windows', windows, ['Not assessed', 'Not applicable']);
    await shot(maria, '4-dashboard-windows');
  });

  // Saves what the button downloads into the screenshot folder and prints
  // its path under the key for road_test.cpp; gives the path.
  async function download(page, button, key) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const path = `${shots}/${file.suggestedFilename()}`;
    await file.saveAs(path);
    console.log(`${key}: ${path}`);
    return path;
  }

  async function startOf(path) {
    return (await readFile(path)).subarray(0, 5).toString('latin1');
  }

  await step('4 maria opens the protocols and downloads their PDFs', async () => {
    await maria.selectOption('#dashboard-variant', 'Linux');
    await maria.click('section[data-variant="Linux"] table[data-kind="testcases"] tr:has(th a:text-is("Search the catalogue")) td a');
    await maria.locator('[data-page="protocol-show"]').waitFor();
    await expectText(maria, '#protocol-result', 'Fail');
    await expectText(maria, '#protocol-sut', '2.0 Linux');
    await expectText(maria, '#protocol-tester', 'Tom Tester');
    await expectText(maria, '[data-page="protocol-show"]', 'No desk shows; the list stays empty.');
    await maria.waitForFunction(() => [...document.querySelectorAll('[data-page="protocol-show"] img')].some((i) => i.complete && i.naturalWidth === 60));
    await shot(maria, '4-case-protocol');
    expectEqual('the start of the PDF', await startOf(await download(maria, '#button-pdf', 'pdf')), '%PDF-');

    await openTab(maria, 'dashboard');
    await maria.click('section[data-variant="Linux"] table[data-kind="testsequences"] tr:has(th a:text-is("Buying")) td a');
    await maria.locator('[data-page="protocol-show"][data-kind="testsequences"]').waitFor();
    await expectText(maria, '#protocol-result', 'Pass');
    const runs = await maria.locator('#protocol-cases tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].slice(1, 4).map((td) => td.textContent.trim())));
    expectEqual('the case runs', runs, [['Sign in', '2', 'Pass'], ['Pay by card', '1', 'Pass']]);
    await shot(maria, '4-sequence-protocol');
    expectEqual('the start of the sequence\'s PDF', await startOf(await download(maria, '#button-pdf', 'sequence pdf')), '%PDF-');
  });

  await step('4 maria prints the sequence and the case list', async () => {
    await openTest(maria, 'testsequences', 'Buying');
    await maria.click('#button-print');
    await maria.waitForURL(at('/testsequences/Buying/print?version=1'));
    expectEqual('the cases of the sequence printed', await maria.locator('#print-cases [data-case]').evaluateAll(
      (cases) => cases.map((c) => [c.dataset.case, c.querySelectorAll('[data-step]').length])), [['Sign in', 3], ['Pay by card', 2]]);
    await shot(maria, '4-print-sequence');
    await maria.goBack();
    await maria.locator('[data-page="testsequence-show"]').waitFor();

    await openTab(maria, 'testcases');
    await maria.click('#button-print');
    await maria.waitForURL(at('/testcases/print'));
    expectEqual('the cases printed', await maria.locator('#print-tests tbody tr').evaluateAll(
      (rows) => rows.map((r) => r.dataset.test)), ['Pay by card', 'Search the catalogue', 'Sign in']);
    await shot(maria, '4-print-cases');
    await maria.emulateMedia({ media: 'print' });
    await shot(maria, '4-print-cases-paper');
    await maria.emulateMedia({ media: 'screen' });
    await maria.goBack();
    await maria.locator('#test-list').waitFor();
  });

  await step('4 maria exports the project and imports it as a second one', async () => {
    await maria.click('#project-tabs [data-tab="settings"] a');
    await maria.locator('[data-settings-tab="project"]').waitFor();
    await shot(maria, '4-settings');
    const exported = await download(maria, '#button-export-project', 'export');
    expectEqual('the token in the file', JSON.parse(await readFile(exported, 'utf8')).Project.Token, '');

    await maria.click('nav button:has-text("New")');
    await maria.click('a[href="/projects/new"]');
    await maria.locator('#project-form').waitFor();
    await maria.fill('#inputProjectName', `${project} copy`);
    await maria.fill('#inputProjectDesc', 'Imported from the export');
    await maria.check('#visibility-private');
    await maria.setInputFiles('#inputImport', exported);
    await shot(maria, '4-import');
    await Promise.all([maria.waitForURL(`${site}/${owner}/${encodeURIComponent(`${project} copy`)}/dashboard/`), maria.click('#button-create')]);
    await shot(maria, '4-imported-dashboard');
    const read = (p, path) => maria.evaluate(async (url) => (await fetch(url)).json(), `/${owner}/${encodeURIComponent(p)}${path}`);
    // What both projects hold: the SUT versions, and each test's newest
    // version (an import starts every test anew at version 1).
    const content = async (p) => ({
      versions: await read(p, '/versions'),
      labels: await read(p, '/labels'),
      cases: (await read(p, '/testcases/json')).map((c) => {
        const v = c.TestCaseVersions[0];
        return [c.Name, (c.Labels || []).map((l) => l.Name), v.Description, v.Duration, v.Versions,
          (v.Steps || []).map((st) => [st.Action, st.ExpectedResult]), (v.Preconditions || []).map((pc) => pc.Content)];
      }),
      sequences: (await read(p, '/testsequences/json')).map((q) => {
        const v = q.SequenceVersions[0];
        return [q.Name, v.Description, (v.Preconditions || []).map((pc) => pc.Content), (v.Cases || []).map((c) => c.Name)];
      }),
    });
    const [original, copy] = [await content(project), await content(`${project} copy`)];
    expectEqual('the imported project', copy, original);
    expectEqual('the SUT versions', Object.keys(copy.versions), ['1.0', '2.0']);
    expectEqual('the cases', copy.cases.map((c) => c[0]), ['Pay by card', 'Search the catalogue', 'Sign in']);
    expectEqual('the steps of Sign in', copy.cases[2][5].length, 3);
    await openTab(maria, 'testsequences');
    await maria.locator('#test-list [data-test="Buying"]').waitFor();
    await shot(maria, '4-imported-sequences');
  });

  await step('5 a build script asks the CI endpoint with the token from the settings page', async () => {
    await maria.click('nav a[href="/explore/projects"]');
    await maria.click(`[data-project="${owner}/${project}"]`);
    await maria.click('#project-tabs [data-tab="settings"] a');
    await maria.locator('[data-settings-tab="project"]').waitFor();
    await maria.click('#project-token-copy');
    const token = await maria.evaluate(() => navigator.clipboard.readText());
    expectEqual('the token copied', token, await maria.inputValue('#project-token'));
    if (!/^[0-9a-f]{32}$/.test(token)) throw new Error(`the settings page shows the token ${JSON.stringify(token)}`);
    const ask = async (body) => (await fetch(at('/ci'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    })).status;
    // 1.0: every case that applies ran in the sequence and passed; 2.0: Sign in and Pay by card never ran on it.
    expectEqual('the answer for 1.0', await ask({ Version: '1.0', Token: token }), 200);
    expectEqual('the answer for 2.0', await ask({ Version: '2.0', Token: token }), 404);
    expectEqual('the answer for a wrong token', await ask({ Version: '1.0', Token: token.replace(/./, (d) => (d === '0' ? '1' : '0')) }), 403);
    console.log(`token: ${token}`);
  });

  const hostile = await startHostileSite();
  await step('6 a form posted from another site changes nothing', async () => {
    await maria.goto(`http://127.0.0.1:${hostile.address().port}/`);
    expectRefusal(403, `${projectPath}/settings/project`);
    await Promise.all([maria.waitForURL(at('/settings/project')), maria.click('#claim')]);
    await expectText(maria, 'h1', 'Request from another site refused.');
    await shot(maria, '6-cross-site');
    await maria.goto(at('/settings/project'));
    expectEqual('the description', await maria.inputValue('#inputProjectDesc'), 'The shop\'s web front end');
    expectEqual('the visibility', await maria.isChecked('#visibility-private'), true);
  });
  hostile.close();

  const visitor = await newPerson('a visitor');
  await step('6 a visitor cannot see the private project', async () => {
    await visitor.goto(`${site}/explore/projects`);
    expectEqual('projects a visitor finds', await visitor.locator('[data-project]').count(), 0);
    expectRefusal(403, `${projectPath}/dashboard/`);
    const refused = await visitor.goto(at('/'));
    expectEqual('the status', refused.status(), 403);
    await expectText(visitor, 'h1', 'Unauthorized');
    if ((await visitor.content()).includes('Search the catalogue')) throw new Error('the refusal shows a case');
    await shot(visitor, '6-visitor');
  });

  if (problems.length) throw new Error(problems.join('\n'));
  console.log('walked the whole road');
} catch (e) {
  console.error(`failed at ${stepName}: ${e.message}`);
  process.exitCode = 1;
  if (current) await shot(current, 'failed').catch(() => {});
} finally {
  await browser.close();
}
