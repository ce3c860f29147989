// A run that is not lost by accident, in headless Chromium. A tester runs a
// case: after Start the focus is on the step's result buttons, a screenshot
// is added by keyboard alone, a tab link and the Back button mid-run ask
// through the abort dialog and Cancel stays on the step, a reload (while the
// dialog asks) asks the browser's question and the start page then resumes
// the run at the same step with everything entered and its clock going
// again, the summary proposes the failed step's Fail, and the saved run's
// page names the protocol with a link to it.
// Then a sequence run survives a reload inside its first case alike, and
// its saved run is named on the sequence's page; last, a case run aborted
// through its dialog is forgotten. Run by runs_test.cpp:
//
//   node runs.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the public project alice/Shop (SUT version 1.0 with the
// variants Linux and Windows) with the case Login (newest version 3, two
// steps) and the sequence Checkout (version 2: Login and Logout, two steps
// each); the user is a tester there. Exits with 0 when every step held;
// otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { chooseResult, expectAddress, expectChecked, expectEqual, expectRunAddress, expectText, expectTitle, expectValue,
         onPage, onStep, png, screenshots, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'opening the case page';
const pageErrors = [];

const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e ? `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}${e.name ? `[name=${e.name}]` : ''}` : '';
});

// The abort dialog asks; Cancel closes it and the run stays where it was.
// With a name, the dialog is photographed once it has faded in.
async function cancelLeaving(page, name = '') {
  await page.locator('#modal-execution-abort').waitFor({ state: 'visible' });
  if (name) {
    await page.waitForFunction(() => {
      const dialog = document.querySelector('#modal-execution-abort');
      return dialog.classList.contains('show') && dialog.getAnimations({ subtree: true }).length === 0;
    });
    await shot(page, name);
  }
  await page.click('#execution-abort-cancel');
  await page.locator('#modal-execution-abort').waitFor({ state: 'hidden' });
}

// Reloads the page, accepting the browser's question before it is left;
// true when it asked.
async function reloadAnswering(page) {
  let asked = false;
  const answer = async (dialog) => {
    asked = dialog.type() === 'beforeunload';
    await dialog.accept();
  };
  page.once('dialog', answer);
  await page.reload();
  return asked;
}

// A screenshot at the phone's width beside the one at the desktop's.
async function shotBoth(page, name) {
  await shot(page, name);
  await page.setViewportSize({ width: 390, height: 844 });
  await shot(page, `${name}-phone`);
  await page.setViewportSize({ width: 1280, height: 900 });
}

// The page that the saved run landed on names its protocol, with a link to it.
async function expectSavedNote(page, protocolPath) {
  await expectText(page, '#execution-saved', 'Protocol 1 saved.');
  expectEqual('the link to the saved protocol', await page.getAttribute('#execution-saved [data-saved-link]', 'href'),
              protocolPath);
  expectEqual('the runs kept after the save', await keptRuns(page), []);
}

// The copies of runs that the tab keeps.
const keptRuns = (page) => page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith('vrn-run:')));

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  // Catches the page's file choosers from the start: turned on only when a
  // test waits for one, the driver may be too late for the key that opens it.
  page.on('filechooser', () => {});
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await signIn(page, user, password);
  await expectText(page, '#test-duration', '1 h');

  step = 'starting the run';
  await page.click('#button-execute');
  await onPage(page, 'execution-start');
  await expectRunAddress(page, '/alice/Shop/testcases/Login/execute', 3);
  const estimate = (await page.textContent('#execution-version')).replace(/\s+/g, ' ').trim();
  if (!estimate.endsWith('Estimated duration 1 h')) throw new Error(`the start page shows ${estimate}`);
  if (await page.locator('#execution-resume').isVisible()) throw new Error('a new run is offered a run to resume');
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Windows');
  await page.click('#execution-start');
  await onStep(page, 1);
  expectEqual('the focus after Start', await focused(page), 'input#result-0[name=result]');
  await shotBoth(page, 'step-1-start');

  step = 'the first step, failed, with a screenshot added by keyboard';
  await page.keyboard.press('ArrowLeft');  // from Not assessed to Not applicable
  await page.keyboard.press('ArrowLeft');  // and on to Fail
  await expectChecked(page, 3);
  await page.fill('#execution-observed', 'The shop is down');
  await page.focus('#execution-observed');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  expectEqual('the focus before the observed behaviour', await focused(page), 'button#execution-screenshot-button');
  // Space presses the focused button (Chromium's file chooser does not
  // always come up for Enter under the driver).
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press(' ')]);
  await chooser.setFiles({ name: 'down.png', mimeType: 'image/png', buffer: png });
  await page.waitForFunction(() => document.querySelector('#execution-observed').value.includes('](/data/projects/'));
  await page.fill('#execution-comment', 'Seen at noon');
  await shot(page, 'step-1');
  await page.click('#execution-next');

  step = 'leaving the second step through a tab link';
  await onStep(page, 2);
  await chooseResult(page, 1);
  await page.fill('#execution-observed', 'Half typed');
  await page.click('#project-tabs [data-tab="testcases"] a');
  await cancelLeaving(page, 'leaving-asks');
  await onStep(page, 2);
  await expectRunAddress(page, '/alice/Shop/testcases/Login/execute', 3);
  await expectValue(page, '#execution-observed', 'Half typed');

  step = 'leaving the second step by the Back button';
  await page.goBack();
  await cancelLeaving(page);
  await onStep(page, 2);
  await expectRunAddress(page, '/alice/Shop/testcases/Login/execute', 3);
  await expectChecked(page, 1);

  step = 'reloading the second step while the abort dialog asks';
  await page.click('#project-tabs [data-tab="testcases"] a');
  await page.locator('#modal-execution-abort').waitFor({ state: 'visible' });
  if (!(await reloadAnswering(page))) throw new Error('the reload did not ask first');
  await onPage(page, 'execution-start');
  await page.locator('#execution-resume').waitFor({ state: 'visible' });
  await expectText(page, '#execution-resume-where', 'Login · Step 2 / 2');
  if (await page.locator('#execution-start-form').isVisible()) throw new Error('the start form shows beside the offer');
  await shotBoth(page, 'resume-offer');
  await page.click('#execution-resume-run');

  step = 'the resumed run, back at the second step';
  await onStep(page, 2);
  await expectChecked(page, 1);
  await expectValue(page, '#execution-observed', 'Half typed');
  await page.click('#execution-back');
  await onStep(page, 1);
  await expectChecked(page, 3);
  await expectValue(page, '#execution-observed', 'The shop is down\n![down.png](/data/projects/');
  await expectValue(page, '#execution-comment', 'Seen at noon');
  await page.click('#execution-next');
  await onStep(page, 2);
  await page.click('#execution-next');

  step = 'the summary proposes the failed step\'s result';
  await onPage(page, 'execution-summary');
  // Nobody paused the run: each dialog that asked gave its clock back.
  if (await page.locator('#execution-paused').isVisible()) throw new Error('the run is paused');
  await expectChecked(page, 3);
  expectEqual('the summary\'s results', await page.locator('#execution-summary-steps tbody .badge').allTextContents(),
              ['Fail', 'Pass']);
  await shotBoth(page, 'summary');

  step = 'saving the run';
  await page.fill('#execution-comment', 'The shop was down');
  await page.click('#execution-save');
  await onPage(page, 'testcase-show');
  expectAddress(page, '/alice/Shop/testcases/Login/');
  await expectSavedNote(page, '/alice/Shop/protocols/testcases/Login/1');
  await shotBoth(page, 'saved');
  await page.click('#execution-saved [data-saved-link]');
  await onPage(page, 'protocol-show', '[data-protocol="1"]');
  await expectText(page, '#protocol-result', 'Fail');

  step = 'a sequence run, reloaded inside its first case';
  await page.goto(`${site}/alice/Shop/testsequences/Checkout/execute?version=2`);
  await onPage(page, 'execution-sequence-start');
  await expectTitle(page, 'Run · Checkout · Shop');
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Linux');
  await page.click('#execution-start');
  await onPage(page, 'execution-start', '[data-case="1"]');
  await page.click('#execution-start');
  await onStep(page, 1);
  await chooseResult(page, 2);
  await page.fill('#execution-observed', 'Slow sign-in');
  if (!(await reloadAnswering(page))) throw new Error('the reload did not ask first');
  await onPage(page, 'execution-sequence-start');
  await expectText(page, '#execution-resume-where', 'Login · Step 1 / 2');
  await page.click('#execution-resume-run');
  await onStep(page, 1);
  await expectChecked(page, 2);
  await expectValue(page, '#execution-observed', 'Slow sign-in');
  await page.click('#execution-next');
  await onStep(page, 2);
  await chooseResult(page, 1);
  await page.click('#execution-next');
  await onPage(page, 'execution-summary');
  await expectChecked(page, 2);  // partially successful, the worst of its steps
  await page.click('#execution-save');
  await onPage(page, 'execution-start', '[data-case="2"]');
  await page.click('#execution-start');
  for (const k of [1, 2]) {
    await onStep(page, k);
    await chooseResult(page, 1);
    await page.click('#execution-next');
  }
  await onPage(page, 'execution-summary');
  await expectChecked(page, 1);
  await page.click('#execution-save');
  await onPage(page, 'execution-sequence-summary');
  await expectTitle(page, 'Summary · Checkout · Shop');
  await page.click('#execution-save');
  await onPage(page, 'testsequence-show');
  await expectSavedNote(page, '/alice/Shop/protocols/testsequences/Checkout/1');
  await expectTitle(page, 'Checkout · Test sequences · Shop');
  await shotBoth(page, 'sequence-saved');

  step = 'aborting a run that holds entries';
  await page.goto(`${site}/alice/Shop/testcases/Login/execute?version=3`);
  await onPage(page, 'execution-start');
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Linux');
  await page.click('#execution-start');
  await onStep(page, 1);
  await chooseResult(page, 1);
  await page.fill('#execution-observed', 'Never saved');
  await page.click('#execution-abort');
  await page.locator('#modal-execution-abort').waitFor({ state: 'visible' });
  await page.click('#execution-abort-confirm');
  await onPage(page, 'testcase-show');
  expectEqual('the runs kept after the abort', await keptRuns(page), []);
  await page.click('#button-execute');
  await onPage(page, 'execution-start');
  if (await page.locator('#execution-resume').isVisible()) throw new Error('an aborted run is offered to resume');
  await page.goto(`${site}/alice/Shop/testsequences/Checkout/`);
  await onPage(page, 'testsequence-show');

  step = 'leaving a run that holds nothing entered';
  await page.click('#button-execute');
  await onPage(page, 'execution-sequence-start');
  await page.click('#project-tabs [data-tab="testcases"] a');
  await onPage(page, 'test-list');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('kept the runs through leaving and reloading');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`the page's scripts failed: ${pageErrors.join('\n')}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
