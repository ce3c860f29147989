// Drives the project's dashboard in headless Chromium: opening the project
// lands on it, the variant select switches the table shown (fetching the
// tables of a variant the page did not come with), a cell leads to
// the protocol of its result inside the project's tabs, the Back button
// returns to the dashboard, and a visitor is refused a private project's.
// Run by browser_test.cpp:
//
//   node dashboard.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop (SUT version 1.0 with the
// variants Linux and Windows, the cases Login and Logout; Login passed on
// Linux in protocol 1 and failed on Windows in protocol 2) and the private
// project alice/Vault. Exits with 0 when every step held; otherwise prints
// the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectText } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

const browser = await launch();
let step = 'opening the project';
const pageErrors = [];

const cell = (variant, test) =>
  `section[data-variant="${variant}"] table[data-kind="testcases"] tr:has(th a:text-is("${test}")) td`;

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));

  await page.goto(`${site}/alice/Shop/`);
  expectAddress(page, '/alice/Shop/dashboard/');
  await expectText(page, '#project-tabs a.active', 'Dashboard');
  await page.locator('section[data-variant="Linux"]').waitFor({ state: 'visible' });
  if (await page.locator('section[data-variant="Windows"]').isVisible()) throw new Error('both variants show');
  await expectText(page, cell('Linux', 'Login'), 'Pass');
  await expectText(page, cell('Linux', 'Logout'), 'Not assessed');
  await page.evaluate(() => { window.vrnMarker = 1; });
  await page.screenshot({ path: `${shots}/dashboard-linux.png`, fullPage: true });

  step = 'switching to the variant Windows';
  // The page came with Linux's tables only: Windows's are fetched when chosen.
  if (await page.locator('section[data-variant="Windows"] table').count()) throw new Error('the page came with every variant');
  await page.selectOption('#dashboard-variant', 'Windows');
  await page.locator('section[data-variant="Windows"]').waitFor({ state: 'visible' });
  if (await page.locator('section[data-variant="Linux"]').isVisible()) throw new Error('Linux still shows');
  await expectText(page, cell('Windows', 'Login'), 'Fail');
  await expectText(page, cell('Windows', 'Logout'), 'Not applicable');
  await page.screenshot({ path: `${shots}/dashboard-windows.png`, fullPage: true });

  step = 'following the cell to its protocol';
  await page.click(`${cell('Windows', 'Login')} a`);
  await page.locator('[data-page="protocol-show"]').waitFor();
  expectAddress(page, '/alice/Shop/protocols/testcases/Login/2');
  if (!(await page.evaluate(() => window.vrnMarker === 1))) throw new Error('the whole page was loaded anew');
  await expectText(page, '#protocol-result', 'Fail');
  await expectText(page, '#protocol-sut', '1.0 Windows');
  await expectText(page, '#protocol-version', '1');
  await expectText(page, '#protocol-time', '2 min 30 s');
  await page.screenshot({ path: `${shots}/protocol.png`, fullPage: true });

  step = 'going back to the dashboard';
  await page.goBack();
  await page.locator('[data-page="dashboard"]').waitFor();
  expectAddress(page, '/alice/Shop/dashboard/');
  await expectText(page, cell('Linux', 'Login'), 'Pass');

  step = 'a visitor on a private project';
  const answer = await page.goto(`${site}/alice/Vault/dashboard/`);
  if (answer.status() !== 403) throw new Error(`the private dashboard answered ${answer.status()}`);
  await expectText(page, 'h1', 'Unauthorized');
  await page.screenshot({ path: `${shots}/dashboard-refused.png` });

  if (pageErrors.length) throw new Error(`the page's scripts failed: ${pageErrors.join('; ')}`);
  console.log('walked the dashboard to a protocol and back');
  await browser.close();
} catch (e) {
  console.log(`failed while ${step}: ${e.message}`);
  await browser.close();
  process.exit(1);
}
