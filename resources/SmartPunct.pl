#!/usr/bin/env perl
# Typographic punctuation for text and HTML: straight quotes become curly ones, "--" an em
# dash, "..." an ellipsis and ``these'' double quotes. Tags, and the contents of pre, code,
# kbd, script and style elements, are left as they are.
#
# Usage: SmartPunct.pl MODE FILE
#   MODE 1: quotes, backticks, dashes and ellipses; MODE 0: the text unchanged.
# FILE is read as UTF-8; the result goes to standard output as UTF-8.
use strict;
use warnings;

my ($mode, $path) = @ARGV;
if (!defined $path) {
    print STDERR "usage: SmartPunct.pl MODE FILE\n";
    exit 2;
}
open(my $in, '<:raw', $path) or die "SmartPunct.pl: cannot read $path: $!\n";
my $text = do { local $/; <$in> };
close($in);
$text = '' unless defined $text;
utf8::decode($text);

my $LDQUO = "\x{201C}";
my $RDQUO = "\x{201D}";
my $LSQUO = "\x{2018}";
my $RSQUO = "\x{2019}";
my $MDASH = "\x{2014}";
my $HELLIP = "\x{2026}";

sub educate {
    my ($piece, $before) = @_;
    $piece =~ s/``/$LDQUO/g;
    $piece =~ s/''/$RDQUO/g;
    $piece =~ s/---?/$MDASH/g;
    $piece =~ s/\.\.\./$HELLIP/g;
    $piece =~ s/\. \. \./$HELLIP/g;

    my $out = '';
    my $previous = $before;
    for my $i (0 .. length($piece) - 1) {
        my $c = substr($piece, $i, 1);
        my $next = $i + 1 < length($piece) ? substr($piece, $i + 1, 1) : '';
        if ($c eq "'" || $c eq '"') {
            my $opens = ($previous eq '' || $previous =~ /[\s(\[{\x{2014}\x{2013}$LDQUO$LSQUO-]/)
                && $next ne '' && $next !~ /\s/;
            if ($c eq "'") {
                if ($previous =~ /\w/ && $next =~ /\w/) {
                    $out .= $RSQUO; # an apostrophe inside a word
                } elsif ($opens && $next =~ /\d/) {
                    $out .= $RSQUO; # '90s
                } else {
                    $out .= $opens ? $LSQUO : $RSQUO;
                }
            } else {
                $out .= $opens ? $LDQUO : $RDQUO;
            }
        } else {
            $out .= $c;
        }
        $previous = $c;
    }
    return $out;
}

if ($mode ne '1') {
    utf8::encode($text);
    print $text;
    exit 0;
}

my $result = '';
my $verbatim = 0;
my $last = '';
for my $token (split(/(<[^>]*>)/, $text)) {
    next if $token eq '';
    if ($token =~ /^<(\/?)\s*(pre|code|kbd|script|style)\b/i) {
        $verbatim += $1 ? -1 : 1;
        $verbatim = 0 if $verbatim < 0;
        $result .= $token;
    } elsif ($token =~ /^</ || $verbatim) {
        $result .= $token;
    } else {
        $result .= educate($token, $last);
        $last = substr($token, -1);
    }
}
utf8::encode($result);
print $result;
exit 0;
