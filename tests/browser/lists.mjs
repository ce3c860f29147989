// Drives the list pages in headless Chromium: the explore lists signed out
// and signed in (starting from "/", as a browser opening the server does),
// a refused project list, the case list filtered by a label chip, a label
// renamed in the label dialog (the chip and the filter follow it, and a
// label of a colour the dialog does not offer keeps it), a test's
// labels set in its dialog, the protocol list's selectors (kept across a
// reload) with the link to one protocol, and the member list's dialog.
// Run by browser_test.cpp:
//
//   node lists.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds alice's public project Shop (labels gui, urgent and
// nightly, of a colour the label dialog does not offer; cases
// Login with both, Logout with urgent, Search with none; two protocols of
// Login, one anonymous, one by Bob Builder) and her private project Secret;
// carol's profile is hidden. Exits with 0 when every step held; otherwise
// prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectEqual, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);

const browser = await launch();
let step = 'opening the start page';
const pageErrors = [];

// The decoded path and query end with the suffix (names here carry blanks).
function expectAddress(page, suffix) {
  const url = new URL(page.url());
  const got = decodeURIComponent(url.pathname + url.search);
  if (!got.endsWith(suffix)) throw new Error(`the address is ${got}, not …${suffix}`);
}

async function texts(page, selector) {
  return (await page.locator(selector).allTextContents()).map((t) => t.trim());
}

async function attributes(page, selector, name) {
  return page.locator(selector).evaluateAll((all, n) => all.map((e) => e.getAttribute(n)), name);
}

async function shot(page, name) {
  await page.waitForTimeout(300);  // fades
  await page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
}

// Waits until the list shows exactly these tests.
async function expectTests(page, want) {
  await page.waitForFunction(
    (names) => JSON.stringify([...document.querySelectorAll('#tab-content [data-test]')].map((e) => e.dataset.test)) ===
      JSON.stringify(names),
    want);
}

async function explore(page, projects, users) {
  step = 'the explore projects';
  await page.goto(`${site}/explore/projects`);
  expectEqual('the projects', await attributes(page, '[data-project]', 'data-project'), projects);
  step = 'the explore users';
  await page.click('#menu-explore a[href="/explore/users"]');
  await page.locator('[data-page="explore-users"]').waitFor();
  expectEqual('the users', await attributes(page, '[data-user]', 'data-user'), users);
  step = 'the explore groups';
  await page.click('#menu-explore a[href="/explore/groups"]');
  await page.locator('[data-page="explore-groups"]').waitFor();
}

const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
try {
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));

  const start = await page.goto(`${site}/`);
  expectEqual('the start page status', start.status(), 200);
  expectAddress(page, '/explore/projects');
  await shot(page, 'explore-projects-signed-out');
  await explore(page, ['alice/Shop'], ['alice', 'bob']);
  await shot(page, 'explore-groups-signed-out');

  step = 'a visitor on a private project';
  const refused = await page.goto(`${site}/alice/Secret/testcases/`);
  expectEqual('the refusal status', refused.status(), 403);
  expectEqual('the refusal title', (await texts(page, 'h1'))[0].includes('Unauthorized'), true);

  step = 'signing in';
  await page.goto(`${site}/explore/projects`);
  await signIn(page, user, password);
  await explore(page, ['alice/Secret', 'alice/Shop'], ['alice', 'bob']);
  await page.goto(`${site}/explore/projects`);
  await shot(page, 'explore-projects-signed-in');

  step = 'the case list';
  expectEqual('the card link', await page.locator('[data-project="alice/Shop"]').getAttribute('href'), '/alice/Shop/');
  await page.goto(`${site}/alice/Shop/members/`);
  await page.click('#project-tabs a[href$="/testcases/"]');
  await expectTests(page, ['Login', 'Logout', 'Search']);
  expectAddress(page, '/alice/Shop/testcases/');
  await page.evaluate(() => { window.vrnMarker = 1; });

  step = 'filtering by the chip gui';
  await page.click('[data-filter-label="gui"]');
  await expectTests(page, ['Login']);
  expectAddress(page, '/alice/Shop/testcases/?filter=["gui"]');
  expectEqual('the chosen chip', await attributes(page, '[data-filter-label][aria-pressed="true"]', 'data-filter-label'), ['gui']);
  await shot(page, 'cases-filtered');

  step = 'renaming gui in the label dialog';
  await page.click('#button-manage-labels');
  await page.locator('#modal-manage-labels').waitFor({ state: 'visible' });
  const row = page.locator('#manage-labels-rows [data-label-row]').filter({ has: page.locator('[data-label-name]') }).first();
  expectEqual('the first label', await row.locator('[data-label-name]').inputValue(), 'gui');
  await row.locator('[data-label-name]').fill('interface');
  await row.locator('[data-label-color]').selectOption('7c4596');
  const colours = await page.locator('#manage-labels-rows [data-label-row]').evaluateAll((rows) => Object.fromEntries(
    rows.map((r) => [r.querySelector('[data-label-name]').value, r.querySelector('[data-label-color]').value])));
  expectEqual('the colour of nightly in the dialog', colours.nightly, '1a2b3c');
  await shot(page, 'labels-dialog');
  await page.click('#manage-labels-save');
  await page.locator('#modal-manage-labels').waitFor({ state: 'hidden' });
  await page.locator('[data-filter-label="interface"]').waitFor();
  await expectTests(page, ['Login']);
  expectAddress(page, '/alice/Shop/testcases/?filter=["interface"]');
  expectEqual('the chips', await texts(page, '[data-filter-label]'), ['interface', 'nightly', 'urgent']);
  expectEqual('the chip colour', await page.locator('[data-filter-label="interface"]').getAttribute('class'),
              'badge vrn-label vrn-label-7c4596 vrn-label-light vrn-filter-chip active');
  expectEqual('the labels of Login', await texts(page, '[data-test="Login"] [data-test-labels] .vrn-label'),
              ['interface', 'urgent']);
  if (await page.evaluate(() => window.vrnMarker !== 1)) throw new Error('the whole page was loaded anew');
  await shot(page, 'cases-renamed');

  step = 'setting the labels of Search';
  await page.click('#label-filter-clear');
  await expectTests(page, ['Login', 'Logout', 'Search']);
  await page.click('[data-test="Search"] [data-edit-test-labels]');
  await page.locator('#modal-test-labels').waitFor({ state: 'visible' });
  await page.check('#modal-test-labels [data-test-label][value="urgent"]');
  await page.click('#test-labels-save');
  await page.locator('#modal-test-labels').waitFor({ state: 'hidden' });
  await page.click('[data-filter-label="urgent"]');
  await expectTests(page, ['Login', 'Logout', 'Search']);

  step = 'choosing Login in the protocol list';
  await page.click('#project-tabs a[href$="/protocols/"]');
  await page.locator('[data-page="protocol-list"]').waitFor();
  await page.selectOption('#protocol-type', 'testcases');
  await page.selectOption('#protocol-test', 'Login');
  await page.locator('#protocol-rows tr').nth(1).waitFor();
  expectEqual('the testers', await texts(page, '#protocol-rows tr td:nth-child(5)'), ['Anonymous', 'Bob Builder']);
  await shot(page, 'protocols');

  step = 'reloading the protocol list';
  await page.reload();
  await page.locator('#protocol-rows tr').nth(1).waitFor();
  expectEqual('the chosen test', await page.locator('#protocol-test').inputValue(), 'Login');

  step = 'opening protocol 2 of Login';
  const link = page.locator('#protocol-rows a', { hasText: '2' }).first();
  expectEqual('the link', new URL(await link.getAttribute('href'), site).pathname, '/alice/Shop/protocols/testcases/Login/2');
  const opened = page.waitForRequest((r) => new URL(r.url()).pathname === '/alice/Shop/protocols/testcases/Login/2');
  await link.click();
  await opened;

  step = 'the member list';
  await page.goto(`${site}/alice/Shop/members/`);
  expectEqual('the members', await attributes(page, '[data-member]', 'data-member'), ['alice', 'bob']);
  await page.click('#button-add-member');
  await page.locator('#modal-add-member').waitFor({ state: 'visible' });
  expectEqual('the users to add', await attributes(page, '[data-candidate]', 'data-candidate'), ['carol']);
  await shot(page, 'members-add');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('walked the list pages');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`page errors:\n${pageErrors.join('\n')}`);
  await page.screenshot({ path: `${shots}/failure.png`, fullPage: true }).catch(() => {});
  process.exitCode = 1;
} finally {
  await browser.close();
}
