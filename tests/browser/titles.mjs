// The browser tab's title names the page the tester is on, in headless
// Chromium: as a full page, after the project's tabs and links loaded a page
// in place, after the Back and Forward buttons, between the two settings
// pages, through a run and in a print view. Run by titles_test.cpp:
//
//   node titles.mjs <site URL> <user> <password>
//
// The site holds alice's public project Shop with the case Login (newest
// version 3, two steps), Logout and the sequence Checkout; the user owns
// it. Exits with 0 when every step held; otherwise prints the failed step
// and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectTitle, onPage, onStep, signIn } from './expect.mjs';

const [site, user, password] = process.argv.slice(2);
const browser = await launch();
let step = 'opening the dashboard';
const pageErrors = [];

const tab = (name) => `#project-tabs [data-tab="${name}"] a`;

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/dashboard/`);
  await onPage(page, 'dashboard');
  await expectTitle(page, 'Dashboard · Shop');
  await signIn(page, user, password);

  step = 'following the tabs and links';
  await page.click(tab('testcases'));
  await onPage(page, 'test-list', '[data-kind="testcases"]');
  await expectTitle(page, 'Test cases · Shop');
  await page.click('[data-page="test-list"] a[href="Login/"]');
  await onPage(page, 'testcase-show', '[data-test="Login"]');
  await expectTitle(page, 'Login · Test cases · Shop');
  await page.click('#button-history');
  await onPage(page, 'testcase-history');
  await expectTitle(page, 'History · Login · Test cases · Shop');
  await page.click(tab('testsequences'));
  await onPage(page, 'test-list', '[data-kind="testsequences"]');
  await expectTitle(page, 'Test sequences · Shop');
  await page.click(tab('protocols'));
  await onPage(page, 'protocol-list');
  await expectTitle(page, 'Protocols · Shop');
  await page.click(tab('members'));
  await onPage(page, 'member-list');
  await expectTitle(page, 'Members · Shop');

  step = 'the Back and Forward buttons';
  await page.goBack();
  await onPage(page, 'protocol-list');
  await expectTitle(page, 'Protocols · Shop');
  await page.goBack();
  await onPage(page, 'test-list', '[data-kind="testsequences"]');
  await page.goBack();
  await onPage(page, 'testcase-history');
  await expectTitle(page, 'History · Login · Test cases · Shop');
  await page.goForward();
  await onPage(page, 'test-list', '[data-kind="testsequences"]');
  await expectTitle(page, 'Test sequences · Shop');

  step = 'the settings pages';
  await page.click(tab('settings'));
  await page.locator('[data-settings-tab="project"]').waitFor();
  await expectTitle(page, 'Project · Settings · Shop');
  await page.click('[data-settings-link="permission"]');
  await page.locator('[data-settings-tab="permission"]').waitFor();
  await expectTitle(page, 'Permissions · Settings · Shop');

  step = 'a run';
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await onPage(page, 'testcase-show');
  await page.click('#button-execute');
  await onPage(page, 'execution-start');
  await expectTitle(page, 'Run · Login · Shop');
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Linux');
  await page.click('#execution-start');
  await onStep(page, 1);
  await expectTitle(page, 'Step 1 / 2 · Login · Shop');
  await page.click('#execution-next');
  await onStep(page, 2);
  await expectTitle(page, 'Step 2 / 2 · Login · Shop');
  await page.click('#execution-next');
  await onPage(page, 'execution-summary');
  await expectTitle(page, 'Summary · Login · Shop');
  await page.click('#execution-save');
  await onPage(page, 'testcase-show');
  await expectTitle(page, 'Login · Test cases · Shop');

  step = 'a print view';
  await page.goto(`${site}/alice/Shop/testcases/Login/print`);
  await page.locator('[data-print="testcase"]').waitFor();
  await expectTitle(page, 'Login · Test cases · Shop');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('named every page in the title');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`the page's scripts failed: ${pageErrors.join('\n')}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
