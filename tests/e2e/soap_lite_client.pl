#!/usr/bin/perl
# A third-party SOAP client (SOAP::Lite, non-WSDL mode) against the running server: it calls
# GetTables, GetConsumo and AcceptBill and prints what it decoded, one value per line, for the
# test to compare. Usage: soap_lite_client.pl PORT
use strict;
use warnings;
use utf8;
use SOAP::Lite;

binmode(STDOUT, ':encoding(UTF-8)');
my $port = shift or die "usage: $0 PORT\n";
my $ns = 'urn:VantelWebServiceIntf-IVantelWebService';
my $client = SOAP::Lite->new(proxy => "http://127.0.0.1:$port/soap/IVantelWebService", timeout => 20)
  ->ns($ns, 'v')
  ->on_action(sub { "$ns#$_[1]" });
$client->transport->http_request->header('Expect' => '');

sub call {
  my ($name, @args) = @_;
  my $som = $client->call($name, @args);
  die "fault in $name: " . $som->faultstring . "\n" if $som->fault;
  return $som;
}

my $tables = call('GetTables');
for my $t (@{ $tables->result }) {
  print "table $t->{iID} $t->{iLugar} $t->{sName}\n";
}
print "msg [", ($tables->paramsout)[0] // '', "]\n";

my $consumo = call('GetConsumo', SOAP::Data->name('Mesa')->value(7)->type('int'),
                   SOAP::Data->name('Lugar')->value(2)->type('int'));
for my $p (@{ $consumo->result }) {
  print "line $p->{sQty} $p->{sName} $p->{sPrice}\n";
}

my $accept = call('AcceptBill', SOAP::Data->name('Empregado')->value(3)->type('int'),
                  SOAP::Data->name('Mesa')->value(7)->type('int'), SOAP::Data->name('Lugar')->value(2)->type('int'),
                  SOAP::Data->name('TipoPagamento')->value(1)->type('int'), SOAP::Data->name('VD')->value(0)->type('int'),
                  SOAP::Data->name('Nome')->value('João & <Filhos>')->type('string'),
                  SOAP::Data->name('Contribuinte')->value('123456789')->type('string'));
print "accept [", $accept->result // '', "]\n";
