// Drives the delete dialog of a test case in headless Chromium: a case that
// no sequence lists is deleted from its dialog; one that a sequence came to
// list while its dialog was open is refused with the server's reason in the
// error dialog; and once a sequence lists it, its dialog names that sequence
// and offers no delete. Run by browser_test.cpp:
//
//   node history.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the project alice/Shop with the cases Login and Logout and
// no sequence. Exits with 0 when every step held; otherwise prints the
// failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectText, screenshots, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();

let step = 'opening the page of Logout';
const pageErrors = [];

async function openDeleteDialog(page) {
  await page.click('#button-delete');
  await page.locator('#deleteTestCase').waitFor({ state: 'visible' });
  await page.waitForTimeout(400);  // the fade-in
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Logout/`);
  await expectText(page, '#test-name', 'Logout');
  step = 'signing in';
  await signIn(page, user, password);

  step = 'opening the delete dialog of Logout';
  await openDeleteDialog(page);
  await page.locator('#deleteTestCase [data-delete-confirm]').waitFor({ state: 'visible' });
  await shot(page, 'delete-offered');

  step = 'a sequence of Logout made meanwhile';
  const made = await page.evaluate(async () => {
    const body = new URLSearchParams({
      inputTestSequenceName: 'Smoke',
      inputTestSequenceDescription: 'Signs out',
      inputTestSequencePreconditions: '[]',
      inputTestSequenceLabels: '[]',
      inputTestSequenceTestCase: 'Logout',
    });
    const answer = await fetch('/alice/Shop/testsequences/save', { method: 'POST', body, redirect: 'manual' });
    return answer.status;
  });
  if (made !== 0 && (made < 200 || made >= 400)) throw new Error(`the sequence was not made: ${made}`);

  step = 'confirming the delete of Logout';
  await page.click('#deleteTestCase [data-delete-confirm]');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Test case in use');
  await expectText(page, '#modal-error .modal-body', '\u201cSmoke\u201d');
  await page.waitForTimeout(400);
  await shot(page, 'delete-refused');

  step = 'reopening the page of Logout';
  await page.goto(`${site}/alice/Shop/testcases/Logout/`);
  await expectText(page, '#test-name', 'Logout');
  await openDeleteDialog(page);
  await expectText(page, '#delete-held-sequences', 'Smoke');
  if (await page.locator('#deleteTestCase [data-delete-confirm]').count() !== 0) {
    throw new Error('the dialog offers the delete of a case that a sequence lists');
  }
  await shot(page, 'delete-held');
  await page.locator('#deleteTestCase [data-bs-dismiss="modal"]').first().click();
  await page.locator('#deleteTestCase').waitFor({ state: 'hidden' });

  step = 'deleting Login';
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await expectText(page, '#test-name', 'Login');
  await openDeleteDialog(page);
  await page.click('#deleteTestCase [data-delete-confirm]');
  await page.locator('#deleteTestCase').waitFor({ state: 'hidden' });
  await page.locator('[data-page="test-list"][data-kind="testcases"]').waitFor();
  expectAddress(page, '/alice/Shop/testcases/');
  if (await page.locator('[data-page="test-list"][data-kind="testcases"] >> text=Login').count() !== 0) {
    throw new Error('the list still shows Login');
  }
  await expectText(page, '[data-page="test-list"][data-kind="testcases"]', 'Logout');
  await shot(page, 'deleted');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('walked the delete dialogs');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
