// A profile page: its dates relative to now.

import { showTimes } from './timeago.js';

showTimes(document);
