// Drives the SUT-version dialog of the new-case form in headless Chromium:
// a project editor adds a SUT version with a variant and a variant to a
// version the project has, ticks the new one, and after a reload finds both
// stored; a write after the session ended elsewhere asks to sign in again
// in place: put off, it changes nothing, and once signed in it goes on. Run by browser_test.cpp:
//
//   node versions.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the project alice/Shop with the SUT version 1.0 (Linux,
// Windows), of which the user is the owner. Exits with 0 when every step
// held; otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectEqual, expectText, expectValue, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);

const browser = await launch();
let step = 'opening the new-case form';
const pageErrors = [];

// The variants each SUT version of the dialog offers, by version.
function offered(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('[data-sut-version]')]
    .map((set) => [set.dataset.sutVersion, [...set.querySelectorAll('[data-variant]')].map((box) => box.value)])));
}

async function openDialog(page) {
  await page.click('[data-bs-target="#modal-manage-versions"]');
  await page.locator('#modal-manage-versions').waitFor({ state: 'visible' });
}

async function add(page, version, variant) {
  await page.fill('#inputNewSUTVersion', version);
  await page.fill('#inputNewVariant', variant);
  await page.click('#button-add-sut-version');
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Login/`);

  step = 'signing in';
  await signIn(page, user, password);
  await page.goto(`${site}/alice/Shop/testcases/new`);

  step = 'adding a SUT version with a variant';
  await openDialog(page);
  expectEqual('the offered versions', await offered(page), { '1.0': ['Linux', 'Windows'] });
  await page.check('[data-sut-version="1.0"] input[value="Linux"]');
  await add(page, ' 2.0 ', 'macOS');
  await page.locator('[data-sut-version="2.0"] input[value="macOS"]').waitFor();
  expectEqual('the offered versions', await offered(page), { '1.0': ['Linux', 'Windows'], '2.0': ['macOS'] });
  if (!(await page.isChecked('[data-sut-version="1.0"] input[value="Linux"]'))) {
    throw new Error('the box ticked before the addition lost its tick');
  }
  if ((await page.inputValue('#inputNewSUTVersion')) !== '') throw new Error('the name field was not emptied');

  step = 'adding a variant to a stored SUT version';
  await add(page, '1.0', 'ARM');
  await page.locator('[data-sut-version="1.0"] input[value="ARM"]').waitFor();
  expectEqual('the offered versions', await offered(page),
              { '1.0': ['Linux', 'Windows', 'ARM'], '2.0': ['macOS'] });
  await page.check('[data-sut-version="2.0"] input[value="macOS"]');
  await page.screenshot({ path: `${shots}/versions-added.png` });
  await page.click('#manage-versions-submit');
  await page.locator('#modal-manage-versions').waitFor({ state: 'hidden' });
  await expectText(page, '#sut-version-summary', '1.0 · Linux');
  await expectText(page, '#sut-version-summary', '2.0 · macOS');

  step = 'finding the SUT versions after a reload';
  await page.reload();
  await openDialog(page);
  expectEqual('the offered versions', await offered(page),
              { '1.0': ['Linux', 'Windows', 'ARM'], '2.0': ['macOS'] });
  await page.screenshot({ path: `${shots}/versions-reloaded.png` });

  step = 'adding after the session ended elsewhere';
  await page.context().clearCookies();
  await add(page, '3.0', 'Linux');
  await page.locator('#session-modal').waitFor({ state: 'visible' });
  await expectValue(page, '#session-identifier', user);
  await page.waitForTimeout(400);
  await page.screenshot({ path: `${shots}/versions-session-ended.png` });
  await page.click('#session-later');
  await page.locator('#session-button').waitFor({ state: 'visible' });
  expectEqual('the offered versions', await offered(page),
              { '1.0': ['Linux', 'Windows', 'ARM'], '2.0': ['macOS'] });
  const kept = await page.evaluate(async (url) => (await fetch(url)).json(), `${site}/alice/Shop/versions`);
  expectEqual('the stored versions', Object.keys(kept), ['1.0', '2.0']);

  step = 'adding again after signing in in place';
  await add(page, '3.0', 'Linux');
  await page.locator('#session-modal').waitFor({ state: 'visible' });
  await page.fill('#session-password', password);
  await page.click('#session-submit');
  await page.locator('[data-sut-version="3.0"] input[value="Linux"]').waitFor();
  await page.locator('#session-modal').waitFor({ state: 'hidden' });
  if (await page.isVisible('#session-button')) throw new Error('the navbar still offers to sign in');
  const stored = await page.evaluate(async (url) => (await fetch(url)).json(), `${site}/alice/Shop/versions`);
  expectEqual('the stored versions', Object.keys(stored), ['1.0', '2.0', '3.0']);

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('added SUT versions through the dialog');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
