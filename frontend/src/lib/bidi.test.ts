import { describe, expect, it } from 'vitest';
import { paragraphFlow, visualOrder, wordsInVisualOrder } from './bidi';

const HELLO = 'مرحبا';
const WORLD = 'بالعالم';
const SHALOM = 'עולם';

describe('paragraph direction', () => {
  it.each([
    [`${HELLO} ${WORLD}`, 'rtl'],
    [`123 ${HELLO} Hello`, 'rtl'],
    [`Hello ${SHALOM}`, 'ltr'],
    ['🔥 123 !', 'ltr'],
    ['こんにちは世界', 'ltr'],
    ['', 'ltr'],
  ])('%s runs %s', (text, flow) => {
    expect(paragraphFlow(text)).toBe(flow);
  });
});

describe('visual order', () => {
  it.each([
    [[0, 0, 0], [0, 1, 2]],
    [[1, 1, 1], [2, 1, 0]],
    [[0, 1, 2], [0, 2, 1]],
    [[1, 2, 2, 1], [3, 1, 2, 0]],
    [[], []],
  ])('levels %j show as %j', (levels, order) => {
    expect(visualOrder(levels)).toEqual(order);
  });
});

describe('words of a line in the order they are shown', () => {
  it.each([
    ['Fire 🔥 sale', 'ltr', ['Fire', '🔥', 'sale']],
    [`${HELLO} ${WORLD}`, 'rtl', [WORLD, HELLO]],
    // A Latin word in an Arabic line keeps its place in the right-to-left reading.
    [`${HELLO} Hello world ${WORLD}`, 'rtl', [WORLD, 'Hello', 'world', HELLO]],
    // The number after a Hebrew word belongs to its run.
    [`Hello ${SHALOM} 123`, 'ltr', ['Hello', '123', SHALOM]],
    // A line cut from a right-to-left paragraph reads from the right even when it starts
    // with a Latin word.
    [`Hello ${HELLO}`, 'rtl', [HELLO, 'Hello']],
    [`Hello ${HELLO}`, 'ltr', ['Hello', HELLO]],
    ['こんにちは 世界', 'ltr', ['こんにちは', '世界']],
  ])('%s (%s)', (line, flow, shown) => {
    const words = line.split(' ');
    expect(wordsInVisualOrder(words, flow as 'ltr' | 'rtl').map((i) => words[i])).toEqual(shown);
  });
});
