// A tester's runs in headless Chromium, where a session ends and a tab
// passes to the next user. A start page focuses Start and offers no Pause
// or Abort before the run begins. A sequence run's abort dialog says that
// nothing is stored before its first case is, and past it which case stays
// stored as which protocol. A case run's step page, whose session was
// signed out elsewhere, asks to sign in again in place: put off, the navbar
// offers it, and once signed in the run goes on; after a restart of the
// server the summary's Save asks alike and goes on to store the run. A
// reloaded run is offered to its tester with who left it, when and how far
// it got, and no bar above; signing out drops it, and the next user of the
// tab is offered nothing. A run that this next user leaves in the tab stays
// when her session ends elsewhere and bob, signed in in the tab meanwhile,
// signs out: she is offered it once she is back. Run by team_test.cpp:
//
//   node session.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop as team_test.cpp's
// addTeamShop makes it: bob (Bob Builder, "battery staple") tests there,
// and the sequence Buying runs "Checkout with credit card" (two steps) and
// Logout (one). Exits with 0 when every step held; otherwise prints the
// failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { chooseResult, expectAddress, expectEqual, expectText, expectValue, onPage, onStep, passSteps,
         screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in';
const pageErrors = [];

const desktop = { width: 1280, height: 900 };
const phone = { width: 390, height: 844 };

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const keptRuns = (page) => page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith('vrn-run:')));

async function shotBoth(page, name) {
  await page.waitForTimeout(400);  // dialogs fade in
  await shot(page, name);
  await page.setViewportSize(phone);
  await shot(page, `${name}-phone`);
  await page.setViewportSize(desktop);
}

// A start page before its run begins: Start has the focus, Pause and Abort
// are neither shown nor reached by Tab.
async function expectStartFirst(page) {
  expectEqual('the focus on the start page', await focused(page), 'execution-start');
  for (const id of ['#execution-pause', '#execution-abort']) {
    if (await page.locator(id).isVisible()) throw new Error(`${id} shows before the run begins`);
  }
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  expectEqual('the focus after Shift+Tab and Tab', await focused(page), 'execution-start');
}

async function abortText(page) {
  await page.click('#execution-abort');
  await page.locator('#modal-execution-abort').waitFor({ state: 'visible' });
  return (await page.textContent('#modal-execution-abort-text')).trim();
}

// The session dialog asks, with the user's name filled in.
async function expectSessionDialog(page, user) {
  await page.locator('#session-modal').waitFor({ state: 'visible' });
  await expectValue(page, '#session-identifier', user);
}

async function signInAgain(page, password) {
  await page.fill('#session-password', password);
  await page.click('#session-submit');
  await page.locator('#session-modal').waitFor({ state: 'hidden' });
}

// Reloads the page, accepting the browser's question before it is left.
async function reload(page) {
  page.once('dialog', (dialog) => dialog.accept());
  await page.reload();
}

try {
  const page = await browser.newPage({ viewport: desktop });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testsequences/Buying/`);
  await signIn(page, 'bob', 'battery staple');

  step = 'the sequence start page';
  await page.click('#button-execute');
  await onPage(page, 'execution-sequence-start');
  await expectStartFirst(page);
  await shotBoth(page, 'sequence-start');
  await page.selectOption('#execution-sut-version', '8.0');
  await page.click('#execution-start');

  step = 'aborting before the first case is stored';
  await onPage(page, 'execution-start', '[data-case="1"]');
  expectEqual('the abort dialog', await abortText(page), 'Nothing of this run is saved; what you entered is lost.');
  await page.click('#execution-abort-cancel');
  await page.locator('#modal-execution-abort').waitFor({ state: 'hidden' });

  step = 'aborting past the first case';
  await page.click('#execution-start');
  await passSteps(page, [1, 1]);
  await onPage(page, 'execution-summary');
  await page.click('#execution-save');
  await onPage(page, 'execution-start', '[data-case="2"]');
  expectEqual('the abort dialog', await abortText(page),
              'Checkout with credit card stays stored as protocol 1; the rest of this run is lost.');
  await shotBoth(page, 'sequence-abort');
  await page.click('#execution-abort-confirm');
  await onPage(page, 'testsequence-show');
  expectEqual('the runs kept after the abort', await keptRuns(page), []);

  step = 'a case run\'s start page';
  await page.goto(`${site}/alice/Shop/testcases/Logout/`);
  await page.click('#button-execute');
  await onPage(page, 'execution-start');
  await expectStartFirst(page);
  await page.selectOption('#execution-sut-version', '8.0');
  await page.click('#execution-start');
  await onStep(page, 1);
  await chooseResult(page, 3);
  await page.fill('#execution-observed', 'Typed before the restart');

  step = 'a session signed out elsewhere, put off';
  const [cookie] = (await page.context().cookies()).filter((c) => c.name.startsWith('User-Session'));
  await page.context().clearCookies();
  await page.context().addCookies([{ ...cookie, value: 'f'.repeat(32) }]);
  await page.click('#execution-next');
  await expectSessionDialog(page, 'bob');
  await shotBoth(page, 'session-ended');
  await page.click('#session-later');
  await page.locator('#session-button').waitFor({ state: 'visible' });
  if (await page.locator('#navbar-user').isVisible()) throw new Error('the navbar still names the user');
  await onStep(page, 1);
  await expectValue(page, '#execution-observed', 'Typed before the restart');
  await shot(page, 'session-put-off');

  step = 'signing in again from the navbar and going on';
  await page.click('#session-button');
  await expectSessionDialog(page, 'bob');
  await signInAgain(page, 'battery staple');
  await page.locator('#navbar-user').waitFor({ state: 'visible' });
  await page.click('#execution-next');
  await onPage(page, 'execution-summary');

  step = 'saving after a restart of the server';
  await page.fill('#execution-comment', 'Kept through the restart');
  await page.context().clearCookies();
  await page.click('#execution-save');
  await expectSessionDialog(page, 'bob');
  await signInAgain(page, 'battery staple');
  await onPage(page, 'testcase-show');
  expectAddress(page, '/alice/Shop/testcases/Logout/');
  await expectText(page, '#execution-saved', 'Protocol 1 saved.');
  expectEqual('the runs kept after the save', await keptRuns(page), []);

  step = 'the offer of a reloaded run';
  await page.click('#button-execute');
  await onPage(page, 'execution-start');
  await page.selectOption('#execution-sut-version', '7.0');
  await page.click('#execution-start');
  await onStep(page, 1);
  await page.fill('#execution-observed', 'Left for the next tester');
  const before = Date.now();
  await reload(page);
  await onPage(page, 'execution-start');
  await page.locator('#execution-resume').waitFor({ state: 'visible' });
  await expectText(page, '#execution-resume-where', 'Logout · Step 1 / 1');
  await expectText(page, '[data-resume-user]', 'Bob Builder');
  const left = Date.parse(await page.getAttribute('[data-resume-time]', 'datetime'));
  if (!(Math.abs(left - before) < scaled(60000))) {
    throw new Error(`the run was left at ${new Date(left).toISOString()}`);
  }
  if (!(await page.textContent('[data-resume-time]')).trim()) throw new Error('the offer does not say when');
  await expectText(page, '#execution-resume-percent', '50%');
  if (await page.locator('#execution-bar').isVisible()) throw new Error('the run\'s bar shows above the offer');
  expectEqual('the runs kept', (await keptRuns(page)).map((k) => k.split(':')[1]), ['bob']);
  await shotBoth(page, 'resume-offer');

  step = 'signing out drops the kept run';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await onPage(page, 'testcase-show');
  expectAddress(page, '/alice/Shop/testcases/Logout/');
  expectEqual('the runs kept after signing out', await keptRuns(page), []);

  step = 'the next user of the tab';
  await signIn(page, 'alice', 'correct horse');
  await page.goto(`${site}/alice/Shop/testcases/Logout/execute?version=1`);
  await onPage(page, 'execution-start');
  await expectStartFirst(page);
  if (await page.locator('#execution-resume').isVisible()) throw new Error('the next user is offered a run');

  step = 'a run that alice leaves in the tab';
  await page.selectOption('#execution-sut-version', '7.0');
  await page.click('#execution-start');
  await onStep(page, 1);
  await page.fill('#execution-observed', 'Left by alice');
  await reload(page);
  await onPage(page, 'execution-start');
  await page.locator('#execution-resume').waitFor({ state: 'visible' });
  expectEqual('the runs kept', (await keptRuns(page)).map((k) => k.split(':')[1]), ['alice']);

  step = 'bob in the tab after alice\'s session ended elsewhere';
  await page.context().clearCookies();
  await page.goto(`${site}/alice/Shop/testcases/Logout/`);
  await onPage(page, 'testcase-show');
  await signIn(page, 'bob', 'battery staple');
  await page.goto(`${site}/alice/Shop/testcases/Logout/execute?version=1`);
  await onPage(page, 'execution-start');
  if (await page.locator('#execution-resume').isVisible()) throw new Error('bob is offered alice\'s run');

  step = 'bob signing out leaves alice\'s run';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  expectEqual('the runs kept after bob signed out', (await keptRuns(page)).map((k) => k.split(':')[1]), ['alice']);

  step = 'alice back in the tab';
  await signIn(page, 'alice', 'correct horse');
  await page.goto(`${site}/alice/Shop/testcases/Logout/execute?version=1`);
  await onPage(page, 'execution-start');
  await page.locator('#execution-resume').waitFor({ state: 'visible' });
  await expectText(page, '[data-resume-user]', 'Alice Tester');
  await page.click('#execution-resume-run');
  await onStep(page, 1);
  await expectValue(page, '#execution-observed', 'Left by alice');
  await shot(page, 'resumed-after-another-sign-out');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('kept the runs through the session\'s end');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
