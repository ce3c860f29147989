// Drives the test case and sequence pages in headless Chromium: signs in,
// picks another version, opens the history inside the project's tabs and
// comes back with the Back button, opens the delete and the tester dialogs,
// and meets a refusal both as a page and as the dialog over a tab. Run by
// browser_test.cpp:
//
//   node pages.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the project alice/Shop with the case Login (three
// versions, bob assigned) and the sequence Checkout (two versions). Exits
// with 0 when every step held; otherwise prints the failed step and exits 1.

import { chromium } from 'playwright-core';

const [site, user, password, shots] = process.argv.slice(2);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

let step = 'opening the case page';
const pageErrors = [];

async function expectText(page, selector, want) {
  const got = (await page.locator(selector).first().textContent()).trim();
  if (!got.includes(want)) throw new Error(`${selector} shows ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

function expectAddress(page, suffix) {
  const url = new URL(page.url());
  const got = url.pathname + url.search;
  if (!got.endsWith(suffix)) throw new Error(`the address is ${got}, not …${suffix}`);
}

// The frame's marker survives only when the content came as a fragment.
async function expectSameDocument(page) {
  if (!(await page.evaluate(() => window.vrnMarker === 1))) throw new Error('the whole page was loaded anew');
}

async function shot(page, name) {
  await page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
}

async function openDialog(page, button, dialog, name) {
  await page.click(button);
  await page.locator(dialog).waitFor({ state: 'visible' });
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, name);
  await page.locator(`${dialog} [data-bs-dismiss="modal"]`).first().click();
  await page.locator(dialog).waitFor({ state: 'hidden' });
}

// The version, the history and back, and the two dialogs of one test page.
async function walkTest(page, kind, name, older, newest) {
  const base = `/alice/Shop/${kind}/${name}/`;
  const show = `[data-page="${kind === 'testcases' ? 'testcase' : 'testsequence'}-show"]`;
  step = `opening ${base}`;
  await page.goto(site + base);
  await page.locator(`${show}[data-version="${newest}"]`).waitFor();
  await page.evaluate(() => { window.vrnMarker = 1; });

  step = `choosing version ${older} of ${name}`;
  await page.selectOption('#version-select', String(older));
  await page.locator(`${show}[data-version="${older}"]`).waitFor();
  expectAddress(page, `${base}?version=${older}`);
  await expectSameDocument(page);
  await shot(page, `${kind}-version-${older}`);

  step = `opening the history of ${name}`;
  await page.click('#button-history');
  await page.locator('[data-page$="-history"]').waitFor();
  expectAddress(page, `${base}history`);
  await expectSameDocument(page);
  await expectText(page, '#test-history', `${newest}`);
  await shot(page, `${kind}-history`);

  step = `going back from the history of ${name}`;
  await page.goBack();
  await page.locator(`${show}[data-version="${older}"]`).waitFor();
  expectAddress(page, `${base}?version=${older}`);
  await expectSameDocument(page);

  step = `opening the delete dialog of ${name}`;
  await openDialog(page, '#button-delete', kind === 'testcases' ? '#deleteTestCase' : '#deleteTestSequence',
                   `${kind}-delete`);

  step = `opening the tester dialog of ${name}`;
  await openDialog(page, '#button-assign', '#modal-tester-assignment', `${kind}-testers`);
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(20000);
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await expectText(page, '#test-name', 'Login');

  step = 'signing in';
  await page.click('#signin-button');
  await page.locator('#signin-modal').waitFor({ state: 'visible' });
  await page.fill('#inputIdentifier', user);
  await page.fill('#inputPassword', password);
  await page.click('#signin-submit');
  await page.locator('#navbar-user').waitFor({ state: 'visible' });
  await shot(page, 'testcases-signed-in');

  await walkTest(page, 'testcases', 'Login', 1, 3);
  step = 'checking the testers of Login';
  await expectText(page, '#test-testers', 'Bob Builder');
  await walkTest(page, 'testsequences', 'Checkout', 1, 2);

  step = 'a refusal inside the tabs';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await page.evaluate(() => {
    const link = document.createElement('a');
    link.href = 'edit';
    link.id = 'probe-edit';
    link.dataset.tabLink = '';
    link.textContent = 'edit';
    document.getElementById('tab-content').append(link);
  });
  await page.click('#probe-edit');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Unauthorized');
  expectAddress(page, '/alice/Shop/testcases/Login/');
  await page.waitForTimeout(400);
  await shot(page, 'refused-in-tab');

  step = 'a refusal as a page';
  await page.goto(`${site}/alice/Shop/testcases/Login/edit`);
  await expectText(page, 'h1.card-title', 'Unauthorized');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('walked the case and sequence pages');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
