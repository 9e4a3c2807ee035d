// Right-to-left and mixed text the way the renderer orders it: a paragraph runs as its first
// strong letter does, and the words of a line are shown by the levels the Unicode
// bidirectional algorithm gives them. The browser orders the letters inside each word
// itself (the canvas's `direction`); only the order of whole words is worked out here,
// since the caption draws, boxes and colours every word on its own.

export type Flow = 'ltr' | 'rtl';

const LETTER = /\p{L}/u;
const RIGHT_TO_LEFT =
  /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Samaritan}\p{Script=Mandaic}\p{Script=Adlam}]/u;
const DIGIT = /\p{Nd}/u;

type Strong = 'L' | 'R';

function strongOf(ch: string): Strong | null {
  if (!LETTER.test(ch)) return null;
  return RIGHT_TO_LEFT.test(ch) ? 'R' : 'L';
}

export function paragraphFlow(text: string): Flow {
  for (const ch of text) {
    const strong = strongOf(ch);
    if (strong) return strong === 'R' ? 'rtl' : 'ltr';
  }
  return 'ltr';
}

type WordClass = { left: boolean; right: boolean; digits: boolean };

function classify(word: string): WordClass {
  const c = { left: false, right: false, digits: false };
  for (const ch of word) {
    const strong = strongOf(ch);
    if (strong === 'L') c.left = true;
    else if (strong === 'R') c.right = true;
    else if (DIGIT.test(ch)) c.digits = true;
  }
  return c;
}

// A word goes where its lowest level puts it (a Latin word inside an Arabic line moves as
// one unit). Numbers count as right-to-left for the neutrals around them and rise above
// the paragraph's level unless a left-to-right letter came last before them.
export function wordLevels(words: string[], flow: Flow): number[] {
  const base = flow === 'rtl' ? 1 : 0;
  const leftLevel = base === 1 ? 2 : 0;
  const classes = words.map(classify);
  const strongBefore: (Strong | null)[] = [];
  let last: Strong | null = null;
  for (const c of classes) {
    strongBefore.push(last);
    if (c.left && !c.right) last = 'L';
    else if (c.right) last = 'R';
  }
  const sos: Strong = base === 1 ? 'R' : 'L';
  const towards = (c: WordClass, before: Strong | null): Strong | null =>
    c.right ? 'R' : c.left ? 'L' : c.digits ? ((before ?? sos) === 'L' ? 'L' : 'R') : null;
  const directions = classes.map((c, i) => towards(c, strongBefore[i]));
  return classes.map((c, i) => {
    if (c.left && c.right) return base;
    if (c.right) return 1;
    if (c.left) return leftLevel;
    if (c.digits) return directions[i] === 'L' ? leftLevel : 2;
    // A neutral between two runs of one direction takes it; otherwise the paragraph's.
    let prev: Strong = sos;
    for (let k = i - 1; k >= 0; k--) if (directions[k]) {
      prev = directions[k] as Strong;
      break;
    }
    let next: Strong = sos;
    for (let k = i + 1; k < words.length; k++) if (directions[k]) {
      next = directions[k] as Strong;
      break;
    }
    if (prev === next) return prev === 'R' ? 1 : leftLevel;
    return base;
  });
}

// The visual order (left to right) of items with these levels in logical order: from the
// highest level down to the lowest odd one, every run at or above the level is reversed.
export function visualOrder(levels: number[]): number[] {
  const order = levels.map((_, i) => i);
  if (levels.length === 0) return order;
  const highest = Math.max(...levels);
  const odd = levels.filter((l) => l % 2 === 1);
  const lowestOdd = odd.length ? Math.min(...odd) : highest;
  for (let level = highest; level >= lowestOdd && level > 0; level--) {
    for (let i = 0; i < order.length; ) {
      if (levels[order[i]] < level) {
        i++;
        continue;
      }
      let j = i;
      while (j < order.length && levels[order[j]] >= level) j++;
      const reversed = order.slice(i, j).reverse();
      order.splice(i, j - i, ...reversed);
      i = j;
    }
  }
  return order;
}

export const wordsInVisualOrder = (words: string[], flow: Flow) => visualOrder(wordLevels(words, flow));
