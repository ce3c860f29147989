// Runs a test sequence in headless Chromium as a tester does: opens the run
// from the sequence's page, picks the SUT version and variant for the whole
// run, works through both cases (the first passes; the second fails, with a
// screenshot added to a step, and its start page is shown again by Back),
// and saves the run from the sequence's summary. Then the sequence
// protocol page lists both case runs with the rolled-up result, the
// dashboard's sequence row shows it, and a visitor is refused the run. Run
// by sequence_execution_test.cpp:
//
//   node sequence_execution.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the public project alice/Shop with SUT version 1.0
// (variants Linux and Windows) and the sequence Checkout, whose version 2
// runs Login and Logout (two steps each); the user is a tester assigned to
// Checkout. Exits with 0 when every step held; otherwise prints the failed
// step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { chooseResult, expectAddress, expectEqual, expectRunAddress, expectText, onPage, onStep, passSteps, png,
         screenshots, signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'opening the sequence page';
const pageErrors = [];

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testsequences/Checkout/`);

  step = 'signing in';
  await signIn(page, user, password);

  step = 'the sequence start page';
  await page.click('#button-execute');
  await onPage(page, 'execution-sequence-start');
  await expectRunAddress(page, '/alice/Shop/testsequences/Checkout/execute', 2);
  await expectText(page, '#execution-title', 'Checkout');
  await expectText(page, '#execution-percent', '9%');  // 1 of 4 steps + 2 * 2 cases + 3
  expectEqual('the cases', await page.locator('#execution-cases li').allTextContents(), ['Login', 'Logout']);
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Windows');
  // The sequence's own time, outside its cases: longer than a case takes,
  // also on a loaded machine.
  await page.waitForTimeout(scaled(3000));
  await shot(page, 'sequence-start');
  await page.click('#execution-start');

  step = 'the first case, Login';
  await onPage(page, 'execution-start', '[data-case="1"]');
  await expectText(page, '#execution-title', 'Login');
  await expectText(page, '#execution-in-sequence', 'Checkout');
  await expectText(page, '#execution-percent', '18%');
  expectEqual('the SUT version', await page.inputValue('#execution-sut-version'), '1.0');
  expectEqual('the SUT variant', await page.inputValue('#execution-sut-variant'), 'Windows');
  if (!(await page.isDisabled('#execution-sut-variant'))) throw new Error('the variant can be changed inside the run');
  await shot(page, 'sequence-case-start');
  await page.click('#execution-start');
  await passSteps(page, [1, 1]);
  await onPage(page, 'execution-summary');
  await chooseResult(page, 1);
  await page.fill('#execution-comment', 'Signs in');
  await page.click('#execution-save');

  step = 'the second case, Logout';
  await onPage(page, 'execution-start', '[data-case="2"]');
  await expectText(page, '#execution-title', 'Logout');
  await expectText(page, '#execution-percent', '54%');
  const clock = (await page.textContent('#execution-clock')).trim();
  if (clock < '00:00:03') throw new Error(`the clock starts the second case at ${clock}`);
  await page.click('#execution-start');
  await onStep(page, 1);
  await chooseResult(page, 3);
  await page.fill('#execution-observed', 'The sign-out link is missing.');
  await page.setInputFiles('#execution-screenshot', { name: 'menu.png', mimeType: 'image/png', buffer: png });
  await page.waitForFunction(() => document.querySelector('#execution-observed').value.includes('](/data/projects/'));
  await shot(page, 'sequence-step');

  step = 'back to the second case\'s start page and on again';
  await page.click('#execution-back');
  await onPage(page, 'execution-start', '[data-case="2"]');
  await expectText(page, '#execution-title', 'Logout');
  await page.click('#execution-start');
  await onStep(page, 1);
  if (!(await page.isChecked('#result-3'))) throw new Error('the failed result of step 1 is gone');
  expectEqual('the observed behaviour', (await page.inputValue('#execution-observed')).split('\n')[0],
              'The sign-out link is missing.');
  await page.click('#execution-next');
  await onStep(page, 2);
  await chooseResult(page, 1);
  await page.click('#execution-next');
  await onPage(page, 'execution-summary');
  await chooseResult(page, 3);
  await page.fill('#execution-comment', 'Cannot sign out');
  await page.click('#execution-save');

  step = 'the sequence summary';
  await onPage(page, 'execution-sequence-summary');
  await expectText(page, '#execution-percent', '90%');
  const rows = await page.locator('#execution-summary-cases tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].slice(1, 4).map((td) => td.textContent.trim())));
  expectEqual('the summary', rows, [['Login', 'Pass', 'Signs in'], ['Logout', 'Fail', 'Cannot sign out']]);
  await shot(page, 'sequence-summary');
  await page.click('#execution-save');
  await onPage(page, 'testsequence-show');
  expectAddress(page, '/alice/Shop/testsequences/Checkout/');

  step = 'the sequence protocol page';
  await page.goto(`${site}/alice/Shop/protocols/testsequences/Checkout/1`);
  await onPage(page, 'protocol-show');
  await expectText(page, '#protocol-result', 'Fail');
  await expectText(page, '#protocol-sut', '1.0 Windows');
  await expectText(page, '#protocol-tester', 'Bob Builder');
  const runs = await page.locator('#protocol-cases tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].slice(1, 4).map((td) => td.textContent.trim())));
  expectEqual('the case runs', runs, [['Login', '3', 'Pass'], ['Logout', '1', 'Fail']]);
  await shot(page, 'sequence-protocol');
  await page.click('#protocol-cases a:text-is("Logout")');
  await onPage(page, 'protocol-show', '[data-kind="testcases"]');
  await expectText(page, '[data-page="protocol-show"]', 'The sign-out link is missing.');
  await page.locator('[data-page="protocol-show"] img').first().waitFor({ state: 'visible' });

  step = 'the dashboard';
  await page.goto(`${site}/alice/Shop/dashboard/`);
  await page.selectOption('#dashboard-variant', 'Windows');
  await page.locator('section[data-variant="Windows"]').waitFor({ state: 'visible' });
  await expectText(page, 'section[data-variant="Windows"] table[data-kind="testsequences"] tr:has(th a:text-is("Checkout")) td', 'Fail');
  await shot(page, 'sequence-dashboard');

  step = 'a visitor is refused the run';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await page.goto(`${site}/alice/Shop/testsequences/Checkout/execute`);
  await expectText(page, 'h1.card-title', 'Unauthorized');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('ran the sequence and saved it');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
