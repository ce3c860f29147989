// Times written by provideTimeago ("2018-03-01T12:30:00+0000", in a
// <time data-timeago> element) shown relative to now ("3 days ago") in the
// browser's language; the exact time stays in the element's title. Printouts
// show the exact time itself.

const units = [
  ['year', 365 * 24 * 3600],
  ['month', 30 * 24 * 3600],
  ['week', 7 * 24 * 3600],
  ['day', 24 * 3600],
  ['hour', 3600],
  ['minute', 60],
  ['second', 1],
];

// The ISO 8601 text with its offset written as +hh:mm, which Date reads everywhere.
function parse(text) {
  return new Date(text.replace(/([+-]\d\d)(\d\d)$/, '$1:$2'));
}

export function relativeTime(date, now = new Date()) {
  const seconds = Math.round((date.getTime() - now.getTime()) / 1000);
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: 'auto' });
  for (const [unit, size] of units) {
    if (Math.abs(seconds) >= size || unit === 'second') {
      return format.format(Math.round(seconds / size), unit);
    }
  }
  return '';
}

export function showTimes(root) {
  for (const element of root.querySelectorAll('time[data-timeago]')) {
    const date = parse(element.getAttribute('datetime'));
    if (Number.isNaN(date.getTime())) {
      continue;
    }
    element.title = date.toLocaleString();
    element.textContent = relativeTime(date);
  }
}

// The same times as date and time in the browser's language, for paper,
// where "3 days ago" soon stops being true.
export function showDates(root) {
  for (const element of root.querySelectorAll('time[data-timeago]')) {
    const date = parse(element.getAttribute('datetime'));
    if (!Number.isNaN(date.getTime())) {
      element.textContent = date.toLocaleString();
    }
  }
}
