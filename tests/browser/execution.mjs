// Runs a test case in headless Chromium as a tester does: opens the run from
// the case's page, picks the SUT version and variant, works through three
// steps (the second failed, with a screenshot pasted into its observed
// behaviour and shown in the preview), goes back a step and forth again
// with everything entered still there, changes a result from the summary,
// pauses the clock, and saves. Then the protocol page and the dashboard
// show the stored run, and a visitor is refused the run. Run by
// browser_test.cpp:
//
//   node execution.mjs <site URL> <user> <password> <screenshot folder>
//
// The site holds the public project alice/Shop with SUT version 1.0
// (variants Linux and Windows) and the case Payment of three steps, which
// the user is assigned to. Exits with 0 when every step held; otherwise
// prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { chooseResult, expectAddress, expectChecked, expectRunAddress, expectText, expectValue, onStep, screenshots,
         signIn } from './expect.mjs';

const [site, user, password, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'opening the case page';
const pageErrors = [];

// A small PNG drawn in the page, pasted into the text area as the
// clipboard brings a screenshot.
async function pasteScreenshot(page, selector) {
  await page.evaluate(async (sel) => {
    const canvas = document.createElement('canvas');
    canvas.width = 40;
    canvas.height = 20;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#c00';
    ctx.fillRect(0, 0, 40, 20);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const data = new DataTransfer();
    // '#' and '?' in the name would end the image's address unless encoded.
    data.items.add(new File([blob], 'failure #1?.png', { type: 'image/png' }));
    const text = document.querySelector(sel);
    text.focus();
    text.setSelectionRange(text.value.length, text.value.length);
    text.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, selector);
}

async function clockSeconds(page) {
  const [h, m, s] = (await page.textContent('#execution-clock')).trim().split(':').map(Number);
  return h * 3600 + m * 60 + s;
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Payment/`);

  step = 'signing in';
  await signIn(page, user, password);

  step = 'opening the run';
  await page.click('#button-execute');
  await page.locator('[data-page="execution-start"]').waitFor();
  await expectRunAddress(page, '/alice/Shop/testcases/Payment/execute', 1);
  await expectText(page, '#execution-title', 'Payment');
  await expectText(page, '#execution-percent', '16%');
  await page.selectOption('#execution-sut-version', '1.0');
  await page.selectOption('#execution-sut-variant', 'Windows');
  await page.fill('[data-precondition="0"]', 'Card at hand');
  await shot(page, 'execution-start');
  await page.click('#execution-start');

  step = 'the first step';
  await onStep(page, 1);
  await expectText(page, '#execution-action', 'Open the cart');
  await expectText(page, '#execution-percent', '33%');
  await chooseResult(page, 1);
  await page.fill('#execution-observed', 'The cart opens');
  await page.click('#execution-next');

  step = 'the second step, failed, with a pasted screenshot';
  await onStep(page, 2);
  await chooseResult(page, 3);
  await page.fill('#execution-observed', 'The pay button does nothing.');
  await pasteScreenshot(page, '#execution-observed');
  await page.waitForFunction(() => document.querySelector('#execution-observed').value.includes('](/data/projects/'));
  await expectValue(page, '#execution-observed',
    '![failure #1?.png](/data/projects/alice/Shop/uploads/1_failure%20%231%3F.png)');
  await page.fill('#execution-comment', 'Seen **twice**');
  await page.locator('[data-editor] [data-editor-toggle]').first().click();
  await page.locator('[data-editor-output] img').first().waitFor({ state: 'visible' });
  const shown = await page.evaluate(() => {
    const img = document.querySelector('[data-editor-output] img');
    return img.complete && img.naturalWidth;
  });
  if (shown !== 40) throw new Error(`the preview shows the screenshot ${shown} pixels wide`);
  await page.waitForTimeout(1100);  // the step takes a second on the clock
  await shot(page, 'execution-step-2');
  await page.click('#execution-next');

  step = 'back from the third step to the second';
  await onStep(page, 3);
  await chooseResult(page, 1);
  await page.click('#execution-back');
  await onStep(page, 2);
  await expectChecked(page, 3);
  await expectValue(page, '#execution-observed', 'The pay button does nothing.');
  await expectValue(page, '#execution-comment', 'Seen **twice**');
  await page.click('#execution-next');
  await onStep(page, 3);
  await expectChecked(page, 1);

  step = 'pausing the clock';
  await page.click('#execution-pause');
  await page.locator('#execution-paused').waitFor({ state: 'visible' });
  const paused = await clockSeconds(page);
  await page.waitForTimeout(1500);
  if ((await clockSeconds(page)) !== paused) throw new Error('the clock went on while paused');
  await shot(page, 'execution-paused');
  await page.click('#execution-pause');
  await page.locator('#execution-paused').waitFor({ state: 'hidden' });
  await page.click('#execution-next');

  step = 'changing a result from the summary';
  await page.locator('[data-page="execution-summary"]').waitFor();
  await page.click('#execution-back');
  await onStep(page, 3);
  await chooseResult(page, 4);
  await page.click('#execution-next');
  await page.locator('[data-page="execution-summary"]').waitFor();
  const results = await page.locator('#execution-summary-steps tbody .badge').allTextContents();
  if (results.join('|') !== 'Pass|Fail|Not applicable') throw new Error(`the summary shows ${results.join('|')}`);
  await page.locator('#execution-summary-steps img').first().waitFor({ state: 'visible' });

  step = 'saving the run';
  await chooseResult(page, 3);
  await page.fill('#execution-comment', 'Paying fails on Windows');
  await shot(page, 'execution-summary');
  await page.click('#execution-save');
  await page.locator('[data-page="testcase-show"]').waitFor();
  expectAddress(page, '/alice/Shop/testcases/Payment/');
  await shot(page, 'execution-saved');

  step = 'the protocol page';
  await page.goto(`${site}/alice/Shop/protocols/testcases/Payment/1`);
  await page.locator('[data-page="protocol-show"]').waitFor();
  await expectText(page, '#protocol-result', 'Fail');
  await expectText(page, '#protocol-sut', '1.0 Windows');
  await expectText(page, '[data-page="protocol-show"]', 'The pay button does nothing.');
  await expectText(page, '[data-page="protocol-show"]', 'Paying fails on Windows');
  const time = (await page.textContent('#protocol-time')).trim();
  // The run took seconds, perhaps minutes: no part of the time reads zero.
  if (!/^(\d+ min)? ?(\d+ s)?$/.test(time) || time === '' || /(^| )0 /.test(time)) {
    throw new Error(`the protocol shows the time ${time}`);
  }
  await page.locator('[data-page="protocol-show"] img').first().waitFor({ state: 'visible' });
  await shot(page, 'execution-protocol');

  step = 'the dashboard';
  await page.goto(`${site}/alice/Shop/dashboard/`);
  await page.selectOption('#dashboard-variant', 'Windows');
  await page.locator('section[data-variant="Windows"]').waitFor({ state: 'visible' });
  await expectText(page, 'section[data-variant="Windows"] table[data-kind="testcases"] tr:has(th a:text-is("Payment")) td', 'Fail');
  await shot(page, 'execution-dashboard');

  step = 'a visitor is refused the run';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await page.goto(`${site}/alice/Shop/testcases/Payment/execute`);
  await expectText(page, 'h1.card-title', 'Unauthorized');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('ran the case and saved it');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
