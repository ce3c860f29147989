// Nothing typed is lost, in headless Chromium. Each form of the table, once
// something is typed into it, asks in the site's leave dialog before a menu
// link or a project tab leaves it (Stay keeps the page with what was
// typed) and asks the browser's question before a reload; Leave goes where
// the link went. A saved form leaves without a question. Then signing out
// of each signed-in page of the second table, whose session may have ended
// already, lands where a visitor may be: the page itself, its public view
// or the start page (which sends a visitor on to the explore page), never
// a refusal; and on its way it asks for no page a visitor is refused, which
// would show in the browser's console. Run by team_test.cpp:
//
//   node leaving.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop as team_test.cpp's
// addTeamShop makes it, alice (Alice Tester, "correct horse") its owner,
// with the case Login, and her private project Vault. Exits with 0 when every step held; otherwise prints
// the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectValue, onPage, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in';
const pageErrors = [];

const menuLink = 'nav a[href="/explore/projects"]';
const tabLink = '#project-tabs [data-tab="dashboard"] a';

// The forms that hold typed content: where each is, the field typed into,
// and the links that leave it.
const forms = [
  { name: 'case edit', path: '/alice/Shop/testcases/Login/edit', field: '#inputTestCaseDescription',
    links: [tabLink, menuLink] },
  { name: 'new case', path: '/alice/Shop/testcases/new', field: '#inputTestCaseName', links: [tabLink, menuLink] },
  { name: 'new sequence', path: '/alice/Shop/testsequences/new', field: '#inputTestSequenceName', links: [tabLink] },
  { name: 'comment', path: '/alice/Shop/testcases/Login/', field: '#commentText', links: [tabLink, menuLink] },
  { name: 'project settings', path: '/alice/Shop/settings/project', field: '#inputProjectDesc', links: [tabLink] },
  { name: 'profile settings', path: '/users/alice/settings', field: '#profile-bio', links: [menuLink] },
  { name: 'new project', path: '/projects/new', field: '#inputProjectName', links: [menuLink] },
];

const leaveDialog = '#modal-leave-page';

// The link asks in the leave dialog; Stay keeps the page and what was typed.
async function expectAsked(page, form, link) {
  await page.click(link);
  await page.locator(leaveDialog).waitFor({ state: 'visible' });
  await page.click('#leave-page-stay');
  await page.locator(leaveDialog).waitFor({ state: 'hidden' });
  expectAddress(page, form.path);
  await expectValue(page, form.field, 'Left behind');
}

// Reloads the page; true when the browser asked first (the reload goes on).
async function reloadAsks(page) {
  let asked = false;
  page.once('dialog', async (dialog) => {
    asked = dialog.type() === 'beforeunload';
    await dialog.accept();
  });
  await page.reload();
  return asked;
}

async function signOut(page) {
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/`);
  await signIn(page, 'alice', 'correct horse');

  for (const form of forms) {
    step = `leaving the ${form.name} form`;
    await page.goto(`${site}${form.path}`);
    await page.locator(form.field).waitFor();
    await page.click(form.links[0]);  // nothing typed: nothing asks
    await page.waitForURL((url) => url.pathname !== form.path);
    await page.goto(`${site}${form.path}`);
    await page.fill(form.field, 'Left behind');
    for (const link of form.links) await expectAsked(page, form, link);
    if (!(await reloadAsks(page))) throw new Error('the reload did not ask first');
  }

  step = 'the leave dialog, and Leave';
  await page.goto(`${site}/alice/Shop/testcases/new`);
  await page.fill('#inputTestCaseName', 'Left behind');
  await page.click(tabLink);
  await page.locator(leaveDialog).waitFor({ state: 'visible' });
  await page.waitForTimeout(400);
  await shot(page, 'leave-dialog');
  await page.setViewportSize({ width: 390, height: 844 });
  await shot(page, 'leave-dialog-phone');
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.click('#leave-page-confirm');
  await onPage(page, 'dashboard');
  expectAddress(page, '/alice/Shop/dashboard/');

  step = 'a saved form leaves without a question';
  await page.goto(`${site}/alice/Shop/testcases/Login/edit`);
  await page.fill('#inputTestCaseDescription', 'Saved after staying');
  await page.fill('#inputCommitMessage', 'Says what is saved');
  await page.click('#button-save');
  await onPage(page, 'testcase-show');
  await page.fill('#commentText', 'A comment, saved');
  await page.click('#comment-form [type="submit"]');
  await page.locator('#comment-list .vrn-comment').waitFor();
  await page.click(tabLink);
  await onPage(page, 'dashboard');

  // Each signed-in page and where signing out of it lands; "ended": its
  // session ended before (the server forgot it), so the sign-out is refused
  // as a visitor's and lands the same; "hidden": alice's profile is saved as
  // not shown in public first, so that a visitor may not see it.
  const landings = [
    ['/dashboard/tasks/opened', '/explore/projects'],  // where the start page sends a visitor
    ['/users/alice/settings', '/users/alice'],
    ['/alice/Shop/settings/project', '/alice/Shop/dashboard/'],  // where the project's page opens
    ['/alice/Shop/testcases/Login/edit', '/alice/Shop/testcases/Login/'],
    ['/alice/Shop/testsequences/new', '/alice/Shop/testsequences/'],
    ['/projects/new', '/explore/projects'],
    ['/alice/Shop/testcases/Login/', '/alice/Shop/testcases/Login/'],
    ['/alice/Vault/dashboard/', '/explore/projects'],
    ['/alice/Vault/settings/project', '/explore/projects'],
    ['/alice/Shop/testcases/Login/edit', '/alice/Shop/testcases/Login/', 'ended'],
    ['/users/alice/settings', '/explore/projects', '', 'hidden'],
  ];
  const landed = [];
  for (const [from, want, ended, hidden] of landings) {
    step = `signing out of ${from}${hidden ? ' of a hidden profile' : ''}`;
    if (!(await page.locator('#navbar-user').isVisible())) await signIn(page, 'alice', 'correct horse');
    await page.goto(`${site}${from}`);
    await page.locator('#navbar-user').waitFor();
    if (hidden) {
      await page.uncheck('#profile-shown-public');
      await page.fill('#profile-current-password', 'correct horse');
      await page.click('#profile-submit');
      await page.locator('#profile-saved').waitFor();
    }
    if (ended) await page.context().clearCookies();
    const statuses = [];
    const refused = [];
    const record = (r) => {
      if (r.request().isNavigationRequest() && r.request().frame() === page.mainFrame()) statuses.push(r.status());
      // The sign-out of an ended session is refused as a visitor's; no
      // other request of the way may be.
      if (r.status() >= 400 && new URL(r.url()).pathname !== '/signout') {
        refused.push(`${r.status()} ${new URL(r.url()).pathname}`);
      }
    };
    const logged = (m) => {
      if (m.type() === 'error' && new URL(m.location().url || site).pathname !== '/signout') refused.push(m.text());
    };
    page.on('response', record);
    page.on('console', logged);
    await signOut(page);
    await page.waitForLoadState('load');
    page.off('response', record);
    page.off('console', logged);
    const status = statuses.at(-1);
    landed.push([from, `${new URL(page.url()).pathname} ${status}${ended ? ' ended' : ''}`, ...refused]);
    if (new URL(page.url()).pathname !== want || status !== 200) {
      await shot(page, `signed-out-of-${from.replaceAll('/', '_')}`);
    }
  }
  expectEqual('the landings', landed,
              landings.map(([from, want, ended]) => [from, `${want} 200${ended ? ' ended' : ''}`]));

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('asked before leaving typed content');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
