// Creates and edits tests through the real forms in headless Chromium, the
// writes going to the server: a case with two steps through the new-case
// form, an edit of it (its history then shows version 2), a rename, a
// refused creation under a taken name, and a sequence of two cases created
// and edited. Then edits that another tab overtook: the case Login and the
// sequence Checkout are saved in a second tab while the first one's form
// is open; the first one's save is refused, keeps what was typed, shows
// the newer version in a new tab and, once chosen, saves on top of it.
// Run by browser_test.cpp:
//
//   node writes.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the project alice/Shop with the cases Login (three
// versions) and Logout, and the sequence Checkout (two versions). Exits
// with 0 when every step held; otherwise prints the failed step and exits
// 1.

import { launch, scaled } from './chromium.mjs';
import { addStep, expectAddress, expectText, expectValue, screenshots, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();

let step = 'signing in';
const pageErrors = [];

// The case page of the version after a save.
async function expectCasePage(page, name, version) {
  await page.locator(`[data-page="testcase-show"][data-version="${version}"]`).waitFor();
  await expectText(page, '#test-name', name);
  expectAddress(page, `/alice/Shop/testcases/${encodeURIComponent(name)}/`);
}

// Opens the edit form of the test; kind is "testcases" or "testsequences".
async function openEdit(page, kind, name) {
  const form = kind === 'testcases' ? 'testcase-form' : 'testsequence-form';
  await page.goto(`${site}/alice/Shop/${kind}/${name}/edit`);
  await page.locator(`[data-page="${form}"][data-mode="edit"]`).waitFor();
}

// The save of the page's form, opened on version `base`, is refused for the
// version `newest` that another tab saved meanwhile: the conflict dialog
// says so, and the form keeps what was typed into the field.
async function expectOvertaken(page, field, typed, newest) {
  await page.click('#button-save');
  await page.locator('#modal-edit-conflict').waitFor({ state: 'visible' });
  await expectText(page, '#edit-conflict-newest', String(newest));
  await expectValue(page, field, typed);
}

async function editCase(page, change) {
  await page.click('#button-edit');
  await page.locator('[data-page="testcase-form"][data-mode="edit"]').waitFor();
  await change();
  await page.click('#button-save');
}

try {
  // One context, so that a second tab shares the session.
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await signIn(page, user, password);

  step = 'creating a case with two steps';
  await page.goto(`${site}/alice/Shop/testcases/new`);
  await page.fill('#inputTestCaseName', ' Pay now ');
  await page.fill('#inputTestCaseDescription', 'Paying for the cart.');
  await addStep(page, 'Open the cart', 'The cart shows');
  await addStep(page, 'Pay', 'The receipt shows');
  // A step sent while its dialog still fades in (Bootstrap ignores a hide
  // then): the dialog closes all the same once it is shown.
  await page.evaluate(() => {
    document.getElementById('button-add-step').click();
    document.getElementById('inputStepAction').value = 'Keep the receipt';
    document.getElementById('teststep-form').requestSubmit();
  });
  await page.locator('#modal-teststep-edit').waitFor({ state: 'hidden', timeout: scaled(5000) });
  await page.locator('.modal-backdrop').waitFor({ state: 'detached', timeout: scaled(5000) });
  await page.fill('#inputHours', '0');
  await page.fill('#inputMinutes', '45');
  await page.click('#button-save');
  await expectCasePage(page, 'Pay now', 1);
  await expectText(page, '[data-page="testcase-show"]', 'The receipt shows');
  await shot(page, 'created-case');

  step = 'editing the case';
  await editCase(page, async () => {
    await page.fill('#inputTestCaseDescription', 'Paying for the whole cart.');
    await page.fill('#inputCommitMessage', 'Clearer description');
  });
  await expectCasePage(page, 'Pay now', 2);
  await expectText(page, '[data-page="testcase-show"]', 'Paying for the whole cart.');

  step = 'opening the history of the edited case';
  await page.click('#button-history');
  await page.locator('#test-history [data-version="2"]').waitFor();
  await expectText(page, '#test-history [data-version="2"]', 'Clearer description');
  await shot(page, 'edited-case-history');
  await page.click('#button-back');

  step = 'renaming the case';
  await page.locator('[data-page="testcase-show"]').waitFor();
  await editCase(page, async () => {
    await page.fill('#inputTestCaseName', 'Pay later');
  });
  await expectCasePage(page, 'Pay later', 2);
  await page.reload();
  await expectCasePage(page, 'Pay later', 2);
  await shot(page, 'renamed-case');

  step = 'creating a case under a taken name';
  await page.goto(`${site}/alice/Shop/testcases/new`);
  await page.fill('#inputTestCaseName', 'Login');
  await page.click('#button-save');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Invalid name');
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'refused-taken-name');
  expectAddress(page, '/alice/Shop/testcases/new');

  step = 'creating a sequence of two cases';
  await page.goto(`${site}/alice/Shop/testsequences/new`);
  await page.fill('#inputTestSequenceName', 'Buying');
  await page.fill('#inputTestSequenceDescription', 'Sign in and pay.');
  await page.click('#button-add-cases');
  await page.locator('#modal-testcase-selection').waitFor({ state: 'visible' });
  await page.check('[data-case-choice][value="Login"]');
  await page.check('[data-case-choice][value="Pay later"]');
  await page.click('#testcase-selection-submit');
  await page.locator('#modal-testcase-selection').waitFor({ state: 'hidden' });
  await expectText(page, '#sequence-duration', '1 h 45 min');
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await page.click('#button-save');
  await page.locator('[data-page="testsequence-show"][data-version="1"]').waitFor();
  await expectText(page, '#test-name', 'Buying');
  await expectText(page, '[data-page="testsequence-show"]', 'Pay later');
  expectAddress(page, '/alice/Shop/testsequences/Buying/');
  await shot(page, 'created-sequence');

  step = 'editing the sequence';
  await page.click('#button-edit');
  await page.locator('[data-page="testsequence-form"][data-mode="edit"]').waitFor();
  await page.locator('#sequence-case-list li').first().locator('[data-move="remove"]').click();
  await page.fill('#inputTestSequenceName', 'Paying');
  await page.fill('#inputCommitMessage', 'Only the payment');
  await page.click('#button-save');
  await page.locator('[data-page="testsequence-show"][data-version="2"]').waitFor();
  await expectText(page, '#test-name', 'Paying');
  expectAddress(page, '/alice/Shop/testsequences/Paying/');
  await page.click('#button-history');
  await page.locator('#test-history [data-version="2"]').waitFor();
  await expectText(page, '#test-history [data-version="2"]', 'Only the payment');
  await shot(page, 'edited-sequence-history');

  step = 'an edit of Login overtaken in another tab';
  const other = await context.newPage();
  other.setDefaultTimeout(scaled(20000));
  other.on('pageerror', (e) => pageErrors.push(e.message));
  await openEdit(page, 'testcases', 'Login');
  await page.fill('#inputTestCaseDescription', 'Typed in the first tab.');
  await page.fill('#inputCommitMessage', 'Mine');
  await openEdit(other, 'testcases', 'Login');
  await other.fill('#inputTestCaseDescription', 'Saved in the other tab.');
  await other.fill('#inputCommitMessage', 'Theirs');
  await other.click('#button-save');
  await other.locator('[data-page="testcase-show"][data-version="4"]').waitFor();
  await expectOvertaken(page, '#inputTestCaseDescription', 'Typed in the first tab.', 4);
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'edit-overtaken');

  step = 'comparing with the newer version in a new tab';
  const [compared] = await Promise.all([page.waitForEvent('popup'), page.click('#edit-conflict-compare')]);
  await compared.locator('[data-page="testcase-show"][data-version="4"]').waitFor();
  await expectText(compared, '[data-page="testcase-show"]', 'Saved in the other tab.');
  await compared.close();

  step = 'keeping on editing, then saving on top of the newer version';
  await page.click('#edit-conflict-keep');
  await page.locator('#modal-edit-conflict').waitFor({ state: 'hidden' });
  await expectValue(page, '#inputTestCaseDescription', 'Typed in the first tab.');
  await expectOvertaken(page, '#inputTestCaseDescription', 'Typed in the first tab.', 4);
  await page.click('#edit-conflict-save');
  await expectCasePage(page, 'Login', 5);
  await expectText(page, '[data-page="testcase-show"]', 'Typed in the first tab.');
  await page.click('#button-history');
  await page.locator('#test-history [data-version="5"]').waitFor();
  await expectText(page, '#test-history [data-version="4"]', 'Theirs');
  await expectText(page, '#test-history [data-version="5"]', 'Mine');

  step = 'an edit of Checkout overtaken in another tab';
  await openEdit(page, 'testsequences', 'Checkout');
  await page.fill('#inputTestSequenceDescription', 'Typed in the first tab.');
  await openEdit(other, 'testsequences', 'Checkout');
  await other.fill('#inputTestSequenceDescription', 'Saved in the other tab.');
  await other.click('#button-save');
  await other.locator('[data-page="testsequence-show"][data-version="3"]').waitFor();
  await expectOvertaken(page, '#inputTestSequenceDescription', 'Typed in the first tab.', 3);
  await page.click('#edit-conflict-save');
  await page.locator('[data-page="testsequence-show"][data-version="4"]').waitFor();
  await expectText(page, '[data-page="testsequence-show"]', 'Typed in the first tab.');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('created and edited the tests');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
