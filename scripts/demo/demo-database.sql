-- The embedded demo database: a restaurant with 60 tables of 4 seats, each seat with a few lines of
-- consumption, a small staff and a few customers. Built with: sqlite3 demo.db < demo-database.sql
PRAGMA journal_mode = WAL;

CREATE TABLE IF NOT EXISTS empregados(codigo int PRIMARY KEY, nome varchar(50), password varchar(20),
                                      bloqueado numeric DEFAULT 0, frontoffice numeric);
CREATE TABLE IF NOT EXISTS clientes(nome varchar(100), contribuinte varchar(20));
CREATE TABLE IF NOT EXISTS consumo(mesa int, lugar int, idobs numeric DEFAULT 0, codigo int,
                                   descricao varchar(100), qtd numeric, valor money);
CREATE INDEX IF NOT EXISTS consumo_mesa_lugar ON consumo(mesa, lugar);

DELETE FROM empregados;
INSERT INTO empregados VALUES
  (1, 'Ana Sousa', '1234', 0, 0),
  (2, 'Bruno Costa', '2468', 0, NULL),
  (3, 'Carla Mendes', '1357', 0, 0),
  (4, 'Diogo Ferreira', '9999', 1, 0),
  (5, 'Eva Martins', '4321', 0, 1),
  (6, 'Filipe Rocha', '0000', 0, 0);

DELETE FROM clientes;
INSERT INTO clientes VALUES
  ('Restaurante Exemplo, Lda.', '500000000'),
  ('João Almeida', '123456789'),
  ('Maria Gonçalves', '987654321');

DELETE FROM consumo;
WITH RECURSIVE
  mesas(mesa) AS (SELECT 1 UNION ALL SELECT mesa + 1 FROM mesas WHERE mesa < 60),
  lugares(lugar) AS (SELECT 1 UNION ALL SELECT lugar + 1 FROM lugares WHERE lugar < 4),
  produtos(codigo, descricao, preco) AS (VALUES
    (101, 'Água 0,5L', 1.20), (102, 'Café', 0.80), (103, 'Imperial', 1.50), (104, 'Vinho da casa', 6.50),
    (201, 'Sopa do dia', 2.50), (202, 'Bacalhau à Brás', 12.90), (203, 'Bitoque', 9.75),
    (204, 'Polvo à lagareiro', 16.40), (301, 'Pudim flan', 3.20), (302, 'Salada de fruta', 3.60))
INSERT INTO consumo(mesa, lugar, idobs, codigo, descricao, qtd, valor)
SELECT mesa, lugar, 0, codigo, descricao, 1 + (mesa + lugar) % 2, (1 + (mesa + lugar) % 2) * preco
FROM mesas, lugares, produtos
WHERE (mesa * 7 + lugar * 3 + codigo) % 4 = 0;
