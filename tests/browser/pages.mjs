// Drives the test case and sequence pages in headless Chromium: signs in,
// picks another version, opens the history inside the project's tabs and
// comes back with the Back button, opens the delete and the tester dialogs,
// fills the forms and checks what they send (the writes are caught before
// they reach the server; writes.mjs sends them for real), and meets a
// refusal both as a page and as the dialog over a tab. Run by
// browser_test.cpp:
//
//   node pages.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the project alice/Shop with the case Login (three
// versions, bob assigned) and the sequence Checkout (two versions). Exits
// with 0 when every step held; otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();

let step = 'opening the case page';
const pageErrors = [];

// The frame's marker survives only when the content came as a fragment.
async function expectSameDocument(page) {
  if (!(await page.evaluate(() => window.vrnMarker === 1))) throw new Error('the whole page was loaded anew');
}

// Catches the next request to the path, answers it with the answer given
// and resolves to the request.
function catchRequest(page, path, answer) {
  const matches = (url) => url.pathname === path;
  return new Promise((resolve) => {
    page.route(matches, async (route) => {
      await route.fulfill(answer);
      resolve(route.request());
    }, { times: 1 });
  });
}

async function fillCaseForm(page) {
  await page.fill('#inputTestCaseName', ' Login ');
  await page.fill('#inputTestCaseDescription', 'Signing in.');
  await page.fill('#inputPrecondition', 'An account');
  await page.click('#button-add-precondition');
  await page.click('#button-add-step');
  await page.locator('#modal-teststep-edit').waitFor({ state: 'visible' });
  await page.fill('#inputStepAction', 'Open the shop');
  await page.fill('#inputStepExpected', 'The start page shows');
  await page.click('#teststep-submit');
  await page.locator('#modal-teststep-edit').waitFor({ state: 'hidden' });
  await page.fill('#inputHours', '1');
  await page.fill('#inputMinutes', '90');
  await page.click('[data-bs-target="#modal-manage-versions"]');
  await page.locator('#modal-manage-versions').waitFor({ state: 'visible' });
  await page.check('[data-sut-version="1.0"] input[value="Windows"]');
  await page.click('#manage-versions-submit');
  await page.locator('#modal-manage-versions').waitFor({ state: 'hidden' });
  await page.check('input[data-label][value="smoke"]');
}

// The new-case and new-sequence forms, and the case edit form.
async function sendForms(page) {
  step = 'sending the new-case form';
  await page.goto(`${site}/alice/Shop/testcases/new`);
  await fillCaseForm(page);
  await shot(page, 'testcases-new');
  let sent = catchRequest(page, '/alice/Shop/testcases/save', { status: 200, body: '' });
  await page.click('#button-save');
  let request = await sent;
  expectEqual('the method', request.method(), 'POST');
  expectEqual('the query', new URL(request.url()).search, '?fragment=true');
  expectEqual('the content type', request.headers()['content-type'], 'application/json');
  expectEqual('the new case', request.postDataJSON(), {
    InputTestCaseName: ' Login ',
    InputTestCaseDescription: 'Signing in.',
    InputTestCasePreconditions: ['An account'],
    InputTestCaseLabels: [{ Name: 'smoke', Description: 'Runs on every build', Color: 'ff0000' }],
    InputHours: 1,
    InputMinutes: 90,
    InputTestCaseSUTVersions: { '1.0': { Name: '1.0', Variants: [{ Name: 'Windows' }] } },
    InputSteps: [{ ID: 1, Actual: 'Open the shop', Expected: 'The start page shows' }],
  });
  // After a creation the new case's page shows, under its trimmed name.
  await page.locator('[data-page="testcase-show"]').waitFor();
  expectAddress(page, '/alice/Shop/testcases/Login/');

  step = 'sending the case edit form';
  await page.click('#button-edit');
  await page.locator('[data-page="testcase-form"][data-mode="edit"]').waitFor();
  expectEqual('the steps of the newest version', await page.locator('#step-list li').count(), 2);
  await page.fill('#inputCommitMessage', 'Fewer steps');
  await page.check('#inputIsMinor');
  await page.locator('#step-list li').first().locator('[data-move="remove"]').click();
  sent = catchRequest(page, '/alice/Shop/testcases/Login/update',
                      { status: 201, headers: { newName: 'Login%20page' }, body: '<p id="edit-answer">saved</p>' });
  await page.click('#button-save');
  request = await sent;
  expectEqual('the method', request.method(), 'PUT');
  const edit = request.postDataJSON();
  expectEqual('the edit', [edit.IsMinor, edit.InputCommitMessage, edit.Data.InputTestCaseName,
                           edit.Data.InputSteps, edit.Data.InputHours, edit.Data.InputMinutes,
                           edit.Data.InputTestCaseSUTVersions],
              [true, 'Fewer steps', 'Login', [{ ID: 1, Actual: 'Sign in', Expected: 'The account page shows' }], 1, 0,
               { '1.0': { Name: '1.0', Variants: [{ Name: 'Linux' }, { Name: 'Windows' }] } }]);
  await page.locator('#tab-content #edit-answer').waitFor();
  expectAddress(page, '/alice/Shop/testcases/Login%20page/');

  step = 'sending the new-sequence form';
  await page.goto(`${site}/alice/Shop/testsequences/new`);
  await page.fill('#inputTestSequenceName', 'Checkout');
  await page.fill('#inputPrecondition', 'A full cart');
  await page.click('#button-add-precondition');
  const info = catchRequest(page, '/alice/Shop/testsequences/info', {
    status: 200,
    contentType: 'application/json',
    body: JSON.stringify({ Versions: { '1.0': { Name: '1.0', Variants: [{ Name: 'Linux' }] } }, DurationHours: 2, DurationMin: 5 }),
  });
  await page.click('#button-add-cases');
  await page.locator('#modal-testcase-selection').waitFor({ state: 'visible' });
  await page.check('[data-case-choice][value="Login"]');
  await page.check('[data-case-choice][value="Logout"]');
  await page.click('#testcase-selection-submit');
  const asked = await info;
  expectEqual('the cases asked about', new URL(asked.url()).search, '?newTestcases=Login/Logout/');
  await expectText(page, '#sequence-duration', '2 h 5 min');
  await expectText(page, '#sequence-sut-versions', '1.0 · Linux');
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await shot(page, 'testsequences-new');
  sent = catchRequest(page, '/alice/Shop/testsequences/save', { status: 200, body: '' });
  await page.click('#button-save');
  request = await sent;
  expectEqual('the content type', request.headers()['content-type'], 'application/x-www-form-urlencoded');
  expectEqual('the new sequence', Object.fromEntries(new URLSearchParams(request.postData())), {
    inputTestSequenceName: 'Checkout',
    inputTestSequenceDescription: '',
    inputTestSequencePreconditions: '["A full cart"]',
    inputTestSequenceTestCase: 'Login/Logout',
    inputTestSequenceLabels: '[]',
  });
  await page.locator('[data-page="testsequence-show"]').waitFor();
  expectAddress(page, '/alice/Shop/testsequences/Checkout/');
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
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await expectText(page, '#test-name', 'Login');

  step = 'signing in';
  await signIn(page, user, password);
  await shot(page, 'testcases-signed-in');

  await walkTest(page, 'testcases', 'Login', 1, 3);
  step = 'checking the testers of Login';
  await expectText(page, '#test-testers', 'Bob Builder');
  await walkTest(page, 'testsequences', 'Checkout', 1, 2);
  await sendForms(page);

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
